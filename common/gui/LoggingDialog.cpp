#include "common/gui/LoggingDialog.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "common/gui/PlainButton.h"

namespace quillbox::gui {
namespace {

void RemoveFirstBlock(QTextDocument* document) {
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

}  // namespace

LoggingDialog::LoggingDialog(const QString& caption, int clearId, QWidget* parent)
    : QDialog(parent) {
    setObjectName("130");
    setWindowTitle(caption);
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* levels = new QGroupBox(tr("Log level"), this);
    auto* levelLayout = new QHBoxLayout(levels);
    const char* words[3] = {"Error", "Warning", "Info"};
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QRadioButton(words[i], levels);
        buttons_[i]->setObjectName(QString::number(1002 + i));
        levelLayout->addWidget(buttons_[i]);
        connect(buttons_[i], &QRadioButton::clicked, this, [this] { LevelClicked(); });
    }
    levelLayout->addStretch();

    QPushButton* clear = PlainButton(tr("Clear"), QString::number(clearId), this);
    connect(clear, &QPushButton::clicked, this, [this] { Clear(); });
    QPushButton* hide = PlainButton(tr("Hide"), "1000", this);
    connect(hide, &QPushButton::clicked, this, [this] { HideWindow(); });

    text_ = new QPlainTextEdit(this);
    text_->setObjectName("1008");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* top = new QHBoxLayout;
    top->addWidget(levels, 1);
    auto* actions = new QVBoxLayout;
    actions->addWidget(clear);
    actions->addWidget(hide);
    actions->addStretch();
    top->addLayout(actions);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(text_, 1);

    // About the first size of the original window, in the font's own units.
    const QFontMetrics metrics(text_->font());
    resize(metrics.horizontalAdvance('x') * 110, metrics.lineSpacing() * 24);
    initialSize_ = size();
    SetLevelFilter(1);
}

void LoggingDialog::AddLine(const QString& line) {
    QString entry = line;
    while (entry.endsWith('\n') || entry.endsWith('\r')) {
        entry.chop(1);
    }
    entry = entry.left(kMaxCharacters - 1);
    QTextDocument* document = text_->document();
    // The box counts the empty line after the last break, so 500 entries make 501 lines.
    if (document->blockCount() > kMaxEntries) {
        RemoveFirstBlock(document);
    }
    // Long lines make room by whole lines too, so the box keeps showing the newest ones.
    while (document->blockCount() > 1 &&
           document->characterCount() + entry.size() + 1 > kMaxCharacters) {
        RemoveFirstBlock(document);
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(entry + '\n');
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void LoggingDialog::SetLevelFilter(std::int32_t filter) {
    if (filter >= 0 && filter < 3) {
        buttons_[filter]->setChecked(true);
    } else {
        for (QRadioButton* button : buttons_) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
}

std::int32_t LoggingDialog::LevelFilter() const {
    for (int i = 0; i < 3; ++i) {
        if (buttons_[i]->isChecked()) {
            return i;
        }
    }
    return -1;
}

void LoggingDialog::LevelClicked() {
    // Only later lines follow the new filter; the box is not rebuilt.
    if (chosen_) {
        chosen_(LevelFilter());
    }
}

void LoggingDialog::Clear() {
    text_->clear();
}

void LoggingDialog::ShowWindow() {
    shownByUser_ = true;
    resize(initialSize_);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void LoggingDialog::HideWindow() {
    shownByUser_ = false;
    hide();
}

void LoggingDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    HideWindow();
}

void LoggingDialog::reject() {
    HideWindow();
}

QString LoggingDialog::Text() const {
    return text_->toPlainText();
}

int LoggingDialog::EntryCount() const {
    return text_->document()->blockCount() - 1;
}

}  // namespace quillbox::gui
