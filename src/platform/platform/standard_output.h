// The process's standard output as the program's line output.
#pragma once

#include "core/line_output.h"

namespace tavrel {

// Each line in the locale's encoding with "\n", flushed at once so that a reader outside sees it when it happens.
class StandardOutput final : public LineOutput {
public:
    void write_line(const QString& text) override;
};

} // namespace tavrel
