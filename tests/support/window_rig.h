#pragma once

// The real main window over a port and the recording notifier, in a directory of its own
// (its comm.set and COMn links). Window tests use the fake port; end-to-end tests the
// system's lines (SystemLines) on co2sim's terminal or network listeners.

#include "fake_serial_port.h"
#include "frmmain.h"
#include "recording_notifier.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// The text a control shows: a label's (not a lamp's picture), a button's caption, a frame's
// title, a text box's content. Nothing for controls that show no text.
inline std::optional<QString> shownText(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w); label && label->pixmap().isNull())
        return label->text();
    if (auto *button = qobject_cast<const QPushButton *>(w))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(w))
        return frame->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(w))
        return text->toPlainText();
    return std::nullopt;
}

// The lines the program itself opens: serial ports and network lines; the one made last can
// be asked what waits in it.
struct SystemLines
{
    QPointer<line::ByteLine> last;

    comlink::LineMaker lineMaker()
    {
        return [this](const QString &deviceOrAddress) {
            auto line = comlink::systemLines()(deviceOrAddress);
            last = line.get();
            return line;
        };
    }
    // Received and not yet read, in the line and below it (what a serial port's terminal holds
    // under its wake threshold).
    qint64 bytesAvailable() const { return last ? last->bytesAvailable() : 0; }
};

template<typename Port> struct BasicWindowRig
{
    QTemporaryDir dir;
    Port port;
    RecordingNotifier notifier;
    std::unique_ptr<app::frmMain> window;

    // commSet: the bytes of comm.set, or nothing for no file.
    explicit BasicWindowRig(const std::optional<QByteArray> &commSet = QByteArray("5,19200\r\n"))
    {
        if (commSet) {
            QFile f(commSetPath());
            f.open(QIODevice::WriteOnly);
            f.write(*commSet);
        }
    }

    QString commSetPath() const { return dir.filePath(QStringLiteral("comm.set")); }
    // The bytes comm.set holds now, "<missing>" when it cannot be read.
    QByteArray commSetBytes() const
    {
        QFile f(commSetPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    app::frmMain &open()
    {
        window = std::make_unique<app::frmMain>(dir.path(), port.lineMaker(), notifier);
        return *window;
    }

    template<typename T = QWidget> T *w(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    QString text(const char *name) const { return shownText(w(name)).value_or(QString()); }
    void setText(const char *name, const QString &t) { w<QLineEdit>(name)->setText(t); }
    void click(const char *name) { QTest::mouseClick(w<QPushButton>(name), Qt::LeftButton); }

    // The operator opens a list and clicks one of its entries.
    void choose(const char *list, int entry)
    {
        auto *combo = w<QComboBox>(list);
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        const QModelIndex index = view->model()->index(entry, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    // The operator replaces a list's text by typing: select all, erase, type.
    void type(const char *list, const QString &text)
    {
        QLineEdit *edit = w<QComboBox>(list)->lineEdit();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The lamp in front: the last of Picture2's lamps in stacking order.
    QString lampInFront() const
    {
        const auto lamps = w<QWidget>("Picture2")->children();
        for (auto it = lamps.crbegin(); it != lamps.crend(); ++it) {
            if (auto *label = qobject_cast<QLabel *>(*it))
                return label->objectName();
        }
        return {};
    }
};

using WindowRig = BasicWindowRig<FakeSerialPort>;
