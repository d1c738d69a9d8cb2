/*
 * Stands in for a camera: the backend lists one fixed device and opens a stream for it. The
 * stream's timer builds a numbered YUY2 picture on each tick, passes it through the ordinary YUY2
 * conversion and emits the result, so receivers get the same kind of frame as from converted
 * camera data.
 */
#include "platform/camera/test_pattern_camera.h"

#include <array>

namespace vexo::camera {

namespace {

struct Yuv
{
    std::uint8_t y, u, v;
};

// The BT.601 video-range colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<Yuv, 8> kBars = {{{235, 128, 128},
                                       {210, 16, 146},
                                       {170, 166, 16},
                                       {145, 54, 34},
                                       {106, 202, 222},
                                       {81, 90, 240},
                                       {41, 240, 110},
                                       {16, 128, 128}}};

class TestPatternCameraBackend : public CameraBackend
{
public:
    QList<CameraDevice> enumerate() override { return {CameraDevice{kTestPatternDeviceId, QStringLiteral("Vexo Test Pattern")}}; }
    CameraOpenResult open(const CameraDevice &device) override
    {
        if (device.id != kTestPatternDeviceId)
            return {nullptr, CameraOpenError::failed};
        return {std::make_unique<TestPatternCameraStream>(), CameraOpenError::none};
    }
};

} // namespace

TestPatternCameraStream::TestPatternCameraStream(QObject *parent)
    : CameraStream(parent)
{
    m_timer.setInterval(33);
    // Ticks come from the event loop, so the code that makes the stream can connect to frameReady
    // before the first frame.
    connect(&m_timer, &QTimer::timeout, this, &TestPatternCameraStream::deliver);
    m_timer.start();
}

QByteArray TestPatternCameraStream::patternYuy2(int index)
{
    QByteArray bytes(qsizetype(kWidth) * 2 * kHeight, Qt::Uninitialized);
    auto *out = reinterpret_cast<std::uint8_t *>(bytes.data());
    // 1280 / 8 gives bars 160 pixels wide. The width is even, so a pixel pair never straddles two
    // bars.
    const int barWidth = kWidth / int(kBars.size());
    // The grey band moves down 8 rows a frame and starts over after 90 frames. At index 89 it
    // starts at row 712, and the row loop cuts it to 8 of its 24 rows.
    const int movingRow = (index * 8) % kHeight;
    for (int row = 0; row < kHeight; ++row) {
        const bool moving = row >= movingRow && row < movingRow + 24;
        for (int x = 0; x < kWidth; x += 2) {
            const Yuv c = moving ? Yuv{128, 128, 128} : kBars[size_t(x / barWidth)];
            // Four bytes hold two pixels that share one U and V, so x steps by 2 and the byte
            // offset is twice the pixel offset.
            std::uint8_t *group = out + (qsizetype(row) * kWidth + x) * 2;
            group[0] = c.y;
            group[1] = c.u;
            group[2] = c.y;
            group[3] = c.v;
        }
    }
    return bytes;
}

void TestPatternCameraStream::deliver()
{
    const QByteArray bytes = patternYuy2(m_index++);
    if (const auto frame =
            convertYuy2(reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size(), kWidth, kHeight))
        emit frameReady(*frame);
}

std::unique_ptr<CameraBackend> makeTestPatternCameraBackend()
{
    return std::make_unique<TestPatternCameraBackend>();
}

} // namespace vexo::camera
