/*
 * Wraps the blocking image normalizer in a callable bound to one output folder, translating its
 * outcome into the composer's types.
 */
#include "widgets/chat/chat_image_preparer.h"

#include "widgets/chat/chat_image_normalizer.h"

namespace vexo {

ChatImagePreparer chatImagePreparer(const QString &folder)
{
    // The folder is captured by value, so the callable may outlive the argument. error is written
    // only on failure and must then point to a string.
    return [folder](const QString &name, const QString &path, QString *error) -> std::optional<PreparedImage> {
        ChatImageNormalizer::Options options;
        options.outputFolder = folder;
        const ChatImageNormalizeOutcome outcome = ChatImageNormalizer::prepareNow(name, path, options);
        if (!outcome.result) {
            *error = outcome.errorText();
            return std::nullopt;
        }
        const ChatImageNormalizeResult &r = *outcome.result;
        return PreparedImage{r.path, r.fileName, r.mimeType, r.size};
    };
}

} // namespace vexo
