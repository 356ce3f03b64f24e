/*
 * Unwinds a nested exception from its outermost context to the innermost cause, one text per
 * level, then prints the texts in reverse to standard error.
 */
#include "preview/failure_report.h"

#include <QCoreApplication>
#include <QString>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace carvelle {

void write_failure_report(std::exception_ptr error) {
    std::vector<std::string> chain;
    while (error) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            chain.emplace_back(e.what());
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                // Reached only when `e` carries a nested exception; otherwise `inner` stays null
                // and the loop ends.
                inner = std::current_exception();
            }
        } catch (...) {
            chain.emplace_back("unknown error");
        }
        error = inner;
    }
    if (chain.empty()) return;
    std::cerr << QCoreApplication::translate("carvelle::PreviewDialog", "预览窗口构建失败: %1")
                     .arg(QString::fromStdString(chain.back()))
                     .toStdString()
              << '\n';
    // The last text is already printed as the cause: with three texts, i runs 1, 0.
    for (std::size_t i = chain.size() - 1; i-- > 0;) std::cerr << "  at " << chain[i] << '\n';
    std::cerr.flush();
}

}  // namespace carvelle
