#include "platform/camera/camera_backend.h"
#include "platform/engine/plugin_library.h"
#include "platform/media/media_plugin_entries.h"

namespace vexo::camera {

namespace {

// The machine's cameras through the media plug-in, opened when the devices are first asked for:
// the camera channel makes its backend at start, most sessions never film. With the test pattern
// the pattern stands in when there is no camera (or no plug-in).
class SystemCameraBackend : public CameraBackend
{
public:
    explicit SystemCameraBackend(bool testPatternWhenEmpty)
        : m_testPatternWhenEmpty(testPatternWhenEmpty)
    {
    }

    QList<CameraDevice> enumerate() override
    {
        const QList<CameraDevice> devices = system() ? system()->enumerate() : QList<CameraDevice>{};
        if (devices.isEmpty() && m_testPatternWhenEmpty)
            return m_testPattern->enumerate();
        return devices;
    }

    CameraOpenResult open(const CameraDevice &device) override
    {
        if (device.id == kTestPatternDeviceId && m_testPatternWhenEmpty)
            return m_testPattern->open(device);
        if (!system())
            return {nullptr, CameraOpenError::failed};
        return system()->open(device);
    }

private:
    CameraBackend *system()
    {
        if (!m_opened) {
            m_opened = true;
            if (auto create = reinterpret_cast<media_plugin::CreateCameraBackend>(
                    plugin_library::resolve(media_plugin::kLibrary, media_plugin::kCreateCameraBackendEntry)))
                m_system.reset(create());
        }
        return m_system.get();
    }

    bool m_testPatternWhenEmpty;
    bool m_opened = false;
    std::unique_ptr<CameraBackend> m_system;
    std::unique_ptr<CameraBackend> m_testPattern = makeTestPatternCameraBackend();
};

} // namespace

std::unique_ptr<CameraBackend> makeSystemCameraBackend(bool testPatternWhenEmpty)
{
    return std::make_unique<SystemCameraBackend>(testPatternWhenEmpty);
}

} // namespace vexo::camera
