// Helpers for driving the dialogs in GUI tests: find a control by its id, type into it, click
// it, move the focus, and run the event loop until something holds (actions end on threads).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>

namespace quillbox::test {

template <class W = QWidget>
W* Control(const QWidget& window, const char* id) {
    W* w = window.findChild<W*>(id);
    EXPECT_NE(w, nullptr) << "no control " << id;
    return w;
}

inline QString TextOf(const QWidget& window, const char* id) {
    QLineEdit* field = Control<QLineEdit>(window, id);
    return field != nullptr ? field->text() : QString();
}

inline void Type(const QWidget& window, const char* id, const QString& text) {
    QLineEdit* field = Control<QLineEdit>(window, id);
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, text);
}

// A field's id and the text for it.
using FieldText = std::pair<const char*, QString>;

// Types each text into its field, in order.
inline void TypeAll(const QWidget& window, std::span<const FieldText> fields) {
    for (const auto& [id, text] : fields) {
        Type(window, id, text);
    }
}
inline void TypeAll(const QWidget& window, std::initializer_list<FieldText> fields) {
    TypeAll(window, std::span<const FieldText>(fields.begin(), fields.size()));
}

inline void Click(const QWidget& window, const char* id) {
    QPushButton* button = Control<QPushButton>(window, id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << id << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
}

// Shows the window and makes it the active one, so that focus changes reach its controls.
inline void ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Gives the control the keyboard focus (the one that had it loses it).
inline void Focus(const QWidget& window, const char* id) {
    QWidget* w = Control(window, id);
    ASSERT_NE(w, nullptr);
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus()) << id;
}

// Runs the event loop until done holds; the limit only bounds a broken program's wait.
inline bool EventuallyInGui(const std::function<bool()>& done, int limitMs = 30000) {
    for (int waited = 0; waited < limitMs && !done(); waited += 10) {
        QTest::qWait(10);
    }
    return done();
}

}  // namespace quillbox::test
