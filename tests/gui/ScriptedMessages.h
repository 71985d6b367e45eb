// A message presenter for GUI tests: records every box and answers questions from a script
// (No when the script is empty). GUI thread only, like the boxes themselves: a box opened on any
// other thread fails the test that opened it.
#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "common/gui/MessagePresenter.h"
#include "gui/GuiThreadCheck.h"

namespace quillbox::test {

class ScriptedMessages : public gui::MessagePresenter {
  public:
    struct Box {
        QString title;
        QString text;
        bool question = false;
    };

    void AnswerNext(bool yes) { answers_.push_back(yes); }

    void ShowMessage(QWidget*, const QString& title, const QString& text, Kind) override {
        ExpectGuiThread(text);
        boxes_.push_back({title, text, false});
    }
    bool AskYesNo(QWidget*, const QString& title, const QString& question) override {
        ExpectGuiThread(question);
        boxes_.push_back({title, question, true});
        if (answers_.empty()) {
            return false;
        }
        const bool yes = answers_.front();
        answers_.pop_front();
        return yes;
    }

    const std::vector<Box>& Boxes() const { return boxes_; }
    QStringList Texts() const {
        QStringList texts;
        for (const Box& box : boxes_) {
            texts << box.text;
        }
        return texts;
    }

  private:
    std::deque<bool> answers_;
    std::vector<Box> boxes_;
};

}  // namespace quillbox::test
