#pragma once

#include <exception>

namespace carvelle {

// Writes the report of a failed preview build to standard error: the cause
// first ("预览窗口构建失败: ..."), then the chain of nested operations it
// passed through, innermost first, each on its own "  at ..." line.
void write_failure_report(std::exception_ptr error);

}  // namespace carvelle
