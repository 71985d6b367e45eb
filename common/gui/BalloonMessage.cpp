#include "common/gui/BalloonMessage.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include "common/gui/GuiClock.h"

namespace quillbox::gui {
namespace {

constexpr int kScreenMargin = 16;

// Keys that close the message and are swallowed; any other key (but a modifier) closes it and
// goes on to its window.
bool IsSwallowedKey(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            return key >= Qt::Key_F1 && key <= Qt::Key_F24;
    }
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

QWidget* MakeWindow(const QString& title, const QString& text, BalloonMessage::Icon icon,
                    const std::function<void()>& onClose) {
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setObjectName("BalloonMessage");
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAutoFillBackground(true);
    window->setPalette(QToolTip::palette());
    auto* layout = new QGridLayout(window);
    layout->setContentsMargins(12, 10, 8, 12);
    layout->setHorizontalSpacing(10);

    const QStyle::StandardPixmap pixmap = icon == BalloonMessage::Icon::Error
                                              ? QStyle::SP_MessageBoxCritical
                                              : QStyle::SP_MessageBoxInformation;
    auto* iconLabel = new QLabel(window);
    iconLabel->setObjectName("BalloonIcon");
    const int side = window->style()->pixelMetric(QStyle::PM_SmallIconSize) * 2;
    iconLabel->setPixmap(window->style()->standardIcon(pixmap).pixmap(side, side));
    iconLabel->setProperty("iconKind",
                           icon == BalloonMessage::Icon::Error ? "error" : "information");
    layout->addWidget(iconLabel, 0, 0, 2, 1, Qt::AlignTop);

    auto* titleLabel = new QLabel(title, window);
    titleLabel->setObjectName("BalloonTitle");
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    layout->addWidget(titleLabel, 0, 1);

    auto* close = new QToolButton(window);
    close->setObjectName("BalloonClose");
    close->setAutoRaise(true);
    close->setIcon(window->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(QObject::tr("Close"));
    QObject::connect(close, &QToolButton::clicked, window, onClose);
    layout->addWidget(close, 0, 2, Qt::AlignTop | Qt::AlignRight);

    auto* textLabel = new QLabel(text, window);
    textLabel->setObjectName("BalloonText");
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setMinimumWidth(textLabel->fontMetrics().averageCharWidth() * 44);
    textLabel->setMaximumWidth(textLabel->fontMetrics().averageCharWidth() * 64);
    layout->addWidget(textLabel, 1, 1, 1, 2);
    window->adjustSize();
    return window;
}

}  // namespace

BalloonMessage::BalloonMessage(QWidget* owner, QString title, GuiClock& clock)
    : QObject(owner), owner_(owner), title_(std::move(title)), clock_(clock) {}

BalloonMessage::~BalloonMessage() {
    Close();
}

void BalloonMessage::ShowBalloonMessage(const QString& text, int seconds, Icon icon) {
    Close();
    window_ = MakeWindow(title_.left(kMaxTitleLength), text.left(kMaxTextLength), icon,
                         [this] { Close(); });
    // Near the notification area: the bottom right corner of the screen's free area.
    QScreen* screen = owner_ != nullptr && owner_->screen() != nullptr
                          ? owner_->screen()
                          : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        window_->move(area.right() - window_->width() - kScreenMargin,
                      area.bottom() - window_->height() - kScreenMargin);
    }
    window_->show();
    qApp->installEventFilter(this);
    if (seconds > 0) {
        lifetime_ = clock_.After(seconds * 1000, [this] { Close(); });
    }
}

void BalloonMessage::Close() {
    if (window_ == nullptr) {
        return;
    }
    qApp->removeEventFilter(this);
    lifetime_.reset();
    QWidget* window = window_;
    window_ = nullptr;
    window->hide();
    // Later: Close may run inside a handler of the window's own close button.
    window->deleteLater();
}

bool BalloonMessage::eventFilter(QObject* watched, QEvent* event) {
    if (window_ == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (IsModifierKey(key)) {
                return false;
            }
            Close();
            return IsSwallowedKey(key);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel:
            // The press goes on (a click on the close button closes it just the same).
            if (watched->isWidgetType()) {
                Close();
            }
            return false;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (watched == owner_) {
                Close();
            }
            return false;
        default:
            return false;
    }
}

}  // namespace quillbox::gui
