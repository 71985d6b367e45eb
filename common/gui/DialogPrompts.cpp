#include "common/gui/DialogPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace quillbox::gui {

bool QtDialogPrompts::AskRetryCancel(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Retry | QMessageBox::Cancel,
                    parent);
    box.setDefaultButton(QMessageBox::Retry);
    return box.exec() == QMessageBox::Retry;
}

QString QtDialogPrompts::ChooseOpenFile(QWidget* parent, const QString& caption,
                                        const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString QtDialogPrompts::ChooseSaveFile(QWidget* parent, const QString& caption,
                                        const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString QtDialogPrompts::ChooseFolder(QWidget* parent, const QString& caption) {
    return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
}

bool QtDialogPrompts::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace quillbox::gui
