#include "services/media/pcm_mix.h"

#include "services/media/pcm_level.h"

#include <cmath>

namespace vexo {

QByteArray mixPcm16(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size()) & ~qsizetype(1);
    if (n < 2)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    const qsizetype count = n / 2;
    for (qsizetype i = 0; i < count; ++i) {
        double x = readPcm16(a.constData(), i) / 32768.0 * 0.85 + readPcm16(b.constData(), i) / 32768.0;
        x = std::isfinite(x) ? x / (std::abs(x) + 1.0) : 0.0;
        writePcm16(out.data(), i, pcm16FromUnit(x));
    }
    return out;
}

} // namespace vexo
