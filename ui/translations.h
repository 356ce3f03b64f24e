#pragma once

class QCoreApplication;

namespace carvelle {

// Makes Qt's own texts (standard buttons, file dialogs, context menus of text
// fields) Chinese like the rest of the program, whatever the system locale.
// Returns false when Qt's Chinese translations are not installed: the program
// then runs with Qt's English texts.
bool install_chinese_translations(QCoreApplication& application);

}  // namespace carvelle
