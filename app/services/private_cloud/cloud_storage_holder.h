#pragma once

#include "providers/cache/cached_async_notifier.h"

#include <memory>

namespace vexo {

class CloudStorageRepository;
class MessageFacility;

// What the cloud storage panel's holders share: the repository they ask (the window's shared one),
// the window's texts the answers are labelled in, and a loading, data or error state. UI thread only.
template<class T>
class CloudStorageHolder : public CachedStateHolder
{
public:
    using State = AsyncState<T>;

    [[nodiscard]] const State &state() const { return m_state; }

protected:
    CloudStorageHolder(std::shared_ptr<CloudStorageRepository> repository, const MessageFacility &texts, QObject *parent)
        : CachedStateHolder(parent)
        , m_repository(std::move(repository))
        , m_texts(texts)
    {
    }

    void setState(State state)
    {
        m_state = std::move(state);
        emit changed();
    }

    // Never null. A request in flight keeps its own reference: the holder may go before it answers.
    std::shared_ptr<CloudStorageRepository> m_repository;
    const MessageFacility &m_texts;
    State m_state;
    // Bumped by each build, so an answer of an earlier one is dropped.
    quint64 m_buildGeneration = 0;
    // Bumped by each silent push applied: a quiet refresh asked before it answers with older data.
    quint64 m_pushesApplied = 0;
};

} // namespace vexo
