#pragma once
#include <QString>

#include <string>
#include <string_view>

// Text crossing between the framework's core and Qt. Resource strings,
// captions and paths are UTF-8 (file names on Linux are bytes, normally
// UTF-8); the document's text never goes through QString.
inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQString(const QString& text)
{
    return text.toUtf8().toStdString();
}
