#pragma once
// The short name a paid invoice or loading house shows for how it was paid.

#include <QString>

#include <optional>
#include <string>

// "Tiền mặt" for a method of "cash"; anything else was paid by transfer, "CK".
inline QString BVPaidMethodLabel(const std::optional<std::string>& method)
{
    return method == "cash" ? QStringLiteral("Tiền mặt") : QStringLiteral("CK");
}
