/*
 * Matches the text untrimmed, so 13812345678 passes while +8613812345678 or a leading space fails.
 */
#include "services/auth/auth_phone_rules.h"

#include <QRegularExpression>

namespace vexo {

bool isValidChinaMobile(const QString &phone)
{
    static const QRegularExpression pattern(QStringLiteral("^1[3-9][0-9]{9}$"));
    return pattern.match(phone).hasMatch();
}

} // namespace vexo
