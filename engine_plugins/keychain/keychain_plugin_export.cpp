// The keychain plug-in: the desktop's secret service through QtKeychain; the app opens it on the
// first keychain job (services/auth/secret_store.cpp).

#include "app/services/auth/keychain_jobs.h"

#include <QObject>

#include <qt6keychain/keychain.h>

using vexo::keychain::JobAnswer;
using vexo::keychain::JobKind;

// Starts the job without waiting for it; done gets the answer later, from the job's finished
// signal. Only a write uses value.
extern "C" Q_DECL_EXPORT void vexo_keychain_run_job(JobKind kind, const QString &service, const QString &key,
                                                    const QString &value,
                                                    std::function<void(const JobAnswer &)> done)
{
    QKeychain::Job *job = nullptr;
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service); // deletes itself once finished
        break;
    case JobKind::Write: {
        auto *write = new QKeychain::WritePasswordJob(service); // deletes itself once finished
        write->setTextData(value);
        job = write;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service); // deletes itself once finished
        break;
    }
    job->setAutoDelete(true);
    job->setKey(key);
    // The job is also the connection's context, so the closure and the done it holds go away with
    // it.
    QObject::connect(job, &QKeychain::Job::finished, job, [kind, done = std::move(done)](QKeychain::Job *finished) {
        JobAnswer answer;
        if (finished->error() == QKeychain::NoError) {
            answer.outcome = JobAnswer::Outcome::Done;
            // The cast holds because a Read kind created a ReadPasswordJob above.
            if (kind == JobKind::Read)
                answer.text = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        } else if (finished->error() == QKeychain::EntryNotFound) {
            // A missing entry is an outcome of its own, without an error text; other failures keep
            // the outcome JobAnswer starts with and carry the text.
            answer.outcome = JobAnswer::Outcome::NotFound;
        } else {
            answer.error = finished->errorString();
        }
        done(answer);
    });
    // Last, so the key and the handler are in place before the job can finish.
    job->start();
}
