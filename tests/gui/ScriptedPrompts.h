// Dialog prompts for GUI tests: the file and folder choosers answer from a script (cancel when
// it is empty), Retry/Cancel questions likewise (Cancel when empty), and pages are only noted.
// GUI thread only, like the prompts themselves (a question asked on another thread fails the
// test).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <vector>

#include "common/gui/DialogPrompts.h"
#include "gui/GuiThreadCheck.h"

namespace quillbox::test {

class ScriptedPrompts : public gui::DialogPrompts {
  public:
    void ChooseNext(const QString& path) { paths_.push_back(path); }
    void AnswerNext(bool retry) { answers_.push_back(retry); }

    bool AskRetryCancel(QWidget*, const QString&, const QString& text) override {
        ExpectGuiThread(text);
        questions_ << text;
        return Take(answers_, false);
    }
    QString ChooseOpenFile(QWidget*, const QString&, const QString& filter) override {
        filters_ << filter;
        return Take(paths_, QString());
    }
    QString ChooseSaveFile(QWidget*, const QString&, const QString& suggested,
                           const QString& filter) override {
        suggested_ << suggested;
        filters_ << filter;
        return Take(paths_, QString());
    }
    QString ChooseFolder(QWidget*, const QString&) override {
        ++folderChoosers_;
        return Take(paths_, QString());
    }
    bool OpenUrl(const QUrl& url) override {
        urls_.push_back(url);
        return true;
    }

    const QStringList& Questions() const { return questions_; }
    const QStringList& Filters() const { return filters_; }
    const QStringList& Suggested() const { return suggested_; }
    int FolderChoosers() const { return folderChoosers_; }
    const std::vector<QUrl>& Urls() const { return urls_; }

  private:
    template <typename T>
    static T Take(std::deque<T>& queue, T otherwise) {
        if (queue.empty()) {
            return otherwise;
        }
        T next = queue.front();
        queue.pop_front();
        return next;
    }

    std::deque<QString> paths_;
    std::deque<bool> answers_;
    QStringList questions_, filters_, suggested_;
    int folderChoosers_ = 0;
    std::vector<QUrl> urls_;
};

}  // namespace quillbox::test
