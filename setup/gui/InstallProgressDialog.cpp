#include "setup/gui/InstallProgressDialog.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "common/gui/DialogPrompts.h"

namespace quillbox::setup {

// The installation thread waits here for the answer the GUI thread gives; an answer of Cancel
// is given for it when the dialog goes away first.
struct InstallProgressDialog::Question {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<RetryAnswer> answer;  // guarded by mutex
    bool closing = false;               // guarded by mutex

    void Answer(RetryAnswer a) {
        {
            std::lock_guard lock(mutex);
            answer = a;
        }
        answered.notify_all();
    }
};

InstallProgressDialog::InstallProgressDialog(gui::DialogPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), question_(std::make_shared<Question>()) {
    setWindowTitle(kCaption);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("1008");
    text_->setReadOnly(true);
    text_->setMaximumBlockCount(kMaxLines);
    text_->setMinimumSize(460, 300);
    button_ = new QPushButton("Wait...", this);
    button_->setObjectName("1003");
    button_->setEnabled(false);
    connect(button_, &QPushButton::clicked, this, &QDialog::accept);

    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    buttons_->addWidget(button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons_);
}

InstallProgressDialog::~InstallProgressDialog() {
    {
        std::lock_guard lock(question_->mutex);
        question_->closing = true;
    }
    question_->answered.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void InstallProgressDialog::Start(Installation installation) {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::thread([this, installation = std::move(installation)] {
        InstallCallbacks callbacks;
        callbacks.progress = [this](std::string_view text) {
            const QString piece = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
            QMetaObject::invokeMethod(
                this, [this, piece] { Append(piece); }, Qt::QueuedConnection);
        };
        callbacks.askRetry = [this](std::string_view question) { return Ask(question); };
        const bool completed = installation(callbacks);
        QMetaObject::invokeMethod(
            this, [this, completed] { OnInstallationDone(completed); }, Qt::QueuedConnection);
    });
}

RetryAnswer InstallProgressDialog::Ask(std::string_view question) {
    std::shared_ptr<Question> q = question_;
    {
        std::lock_guard lock(q->mutex);
        q->answer.reset();
    }
    const QString text = QString::fromUtf8(question.data(), static_cast<int>(question.size()));
    QMetaObject::invokeMethod(
        this,
        [this, q, text] {
            q->Answer(prompts_.AskRetryCancel(this, windowTitle(), text) ? RetryAnswer::Retry
                                                                         : RetryAnswer::Cancel);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(q->mutex);
    q->answered.wait(lock, [&q] { return q->answer.has_value() || q->closing; });
    return q->answer.value_or(RetryAnswer::Cancel);
}

void InstallProgressDialog::Append(const QString& text) {
    QTextCursor end(text_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    // The oldest lines give way once the box holds more than it may.
    QTextDocument* doc = text_->document();
    while (doc->characterCount() > kMaxCharacters && doc->blockCount() > 1) {
        QTextCursor first(doc->firstBlock());
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    text_->moveCursor(QTextCursor::End);
    text_->ensureCursorVisible();
}

void InstallProgressDialog::OnInstallationDone(bool completed) {
    if (thread_.joinable()) {
        thread_.join();
    }
    done_ = true;
    completed_ = completed;
    button_->setText("Done");
    button_->setEnabled(true);
    button_->setDefault(true);
    button_->setFocus();
    for (QPushButton* step : nextSteps_) {
        step->setVisible(completed);
    }
    emit InstallationDone(completed);
}

QPushButton* InstallProgressDialog::AddNextStep(const QString& text, const char* id) {
    auto* step = new QPushButton(text, this);
    step->setObjectName(id);
    step->setVisible(done_ && completed_);
    buttons_->insertWidget(buttons_->count() - 1, step);
    nextSteps_.push_back(step);
    return step;
}

QString InstallProgressDialog::Text() const {
    return text_->toPlainText();
}

void InstallProgressDialog::done(int result) {
    if (!done_) {
        return;
    }
    QDialog::done(result);
}

}  // namespace quillbox::setup
