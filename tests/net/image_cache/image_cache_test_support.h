/*
 * Gives picture tests one shared disk cache that stores into a temporary folder and downloads
 * through the fixture's HTTP manager. The cache is built on first use, after which the same object
 * is handed to each caller. Request counts and the folder's file list let a test tell a download
 * from a cache hit.
 */
#pragma once

#include "mock/manual_clock.h"
#include "services/media/chat_image_cache_service.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/media_state.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace vexo::test {

// A chat image disk cache in a private folder, downloading from the stand-in gateway's pictures.
class ImageCacheFixture : public HttpManagerFixture
{
protected:
    // Only the first call's maxBytes takes effect; later calls return the existing cache whatever
    // they pass.
    std::shared_ptr<ChatImageCacheService> diskCache(qint64 maxBytes = ChatImageCacheService::kMaxCacheBytes)
    {
        if (!m_disk) {
            ChatImageCacheService::Options options;
            options.folder = m_folder.path();
            options.clock = &clock;
            options.maxCacheBytes = maxBytes;
            m_disk = std::make_shared<ChatImageCacheService>(http(), options);
        }
        return m_disk;
    }

    [[nodiscard]] QString pictureUrl(const QString &pathAndQuery) const
    {
        return baseUrl().toString() + pathAndQuery;
    }
    [[nodiscard]] QString folder() const { return m_folder.path(); }
    // Files of the folder other than the meta file.
    [[nodiscard]] QStringList cachedFiles() const
    {
        QStringList names = QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll(ChatImageCacheService::kMetaFileName);
        return names;
    }
    [[nodiscard]] int requestsTo(const QString &path) { return int(gateway().requestsTo(path).size()); }

    ManualClock clock;

private:
    QTemporaryDir m_folder;
    // Declared last and so released first, before the folder and the clock whose address its
    // options carry.
    std::shared_ptr<ChatImageCacheService> m_disk;
};

} // namespace vexo::test
