// The program's version as the build states it (the CMake project's version), and the texts made from it.
#pragma once

#include "build_config.h"

#include <QString>

namespace tavrel::test {

inline QString build_version() { return QString::fromLatin1(tavrel::build_config::application_version); }

// The main window's title.
inline QString main_title() { return QStringLiteral("Tavrel Events v") + build_version(); }

} // namespace tavrel::test
