#pragma once

#include "pdf/error.h"

namespace carvelle::pdf {

// Opening a document that needs a user password failed: none was given, or
// the one given does not open it. The message is the one the user reads.
class PasswordError : public PdfError {
  public:
    enum class Kind { Required, Wrong };
    explicit PasswordError(Kind kind)
        : PdfError(kind == Kind::Required ? "文档已加密，需要密码" : "密码错误，无法打开文档"),
          kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace carvelle::pdf
