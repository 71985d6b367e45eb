#include "common/gui/MessagePresenter.h"

#include <QMessageBox>

namespace quillbox::gui {

void QtMessagePresenter::ShowMessage(QWidget* parent, const QString& title, const QString& text,
                                     Kind kind) {
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == Kind::Warning) {
        icon = QMessageBox::Warning;
    } else if (kind == Kind::Error) {
        icon = QMessageBox::Critical;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtMessagePresenter::AskYesNo(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace quillbox::gui
