#include "platform/LineLayout.h"
#include "platform/RichEdit.h"
#include "support/RichTextTestApp.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class LineLayoutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureRichTextTestApp(); }
};

QStringList Numbered(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    return lines;
}

void Key(QWidget &to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&to, &press);
}

// Every paragraph starts where the one above it ends, and the size holds them all.
void ExpectStacked(const TLineLayout &layout, const QTextDocument &doc)
{
    double y = doc.documentMargin();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout.blockBoundingRect(b);
        ASSERT_DOUBLE_EQ(r.top(), y) << "paragraph " << b.blockNumber() << " of " << doc.blockCount();
        ASSERT_GT(r.height(), 0);
        y = r.bottom();
    }
    EXPECT_DOUBLE_EQ(layout.documentSize().height(), y + doc.documentMargin());
}

TEST_F(LineLayoutTest, AKeyAtTheTopLaysOutOnlyWhatItChanged)
{
    RichEdit edit;
    edit.resize(300, 200);
    edit.show();
    edit.SetLines(Numbered(20000));
    QApplication::processEvents();
    auto *layout = qobject_cast<TLineLayout *>(edit.document()->documentLayout());
    ASSERT_TRUE(layout);
    const QTextDocument &doc = *edit.document();
    const double line = layout->blockBoundingRect(doc.firstBlock()).height();
    const double height = layout->documentSize().height();
    const qint64 before = layout->LaidOut();

    edit.setFocus();
    Key(edit, Qt::Key_Home, Qt::ControlModifier);
    Key(edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    Key(edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::processEvents();
    EXPECT_LT(layout->LaidOut() - before, 50);
    EXPECT_DOUBLE_EQ(layout->documentSize().height(), height + line);

    // What moved down is found, and hit, where it is now.
    const QTextBlock moved = doc.findBlockByNumber(2);
    const QRectF r = layout->blockBoundingRect(moved);
    EXPECT_DOUBLE_EQ(r.top(), doc.documentMargin() + 2 * line);
    const int hit = layout->hitTest(QPointF(r.left() + 60, r.center().y()), Qt::FuzzyHit);
    EXPECT_EQ(doc.findBlock(hit).text(), QStringLiteral("Line 1"));
    EXPECT_DOUBLE_EQ(layout->blockBoundingRect(doc.lastBlock()).bottom(),
                     height + line - doc.documentMargin());
}

// Edits of every size, in one run of paragraphs and across many, and their undoing.
TEST_F(LineLayoutTest, PlacesStayRightThroughEdits)
{
    RichEdit edit;
    edit.resize(300, 200);
    edit.SetLines(Numbered(3000));
    auto *layout = qobject_cast<TLineLayout *>(edit.document()->documentLayout());
    ASSERT_TRUE(layout);
    QTextDocument &doc = *edit.document();
    QRandomGenerator random(7);
    QTextCursor c(&doc);
    for (int step = 0; step < 30; ++step) {
        const int length = doc.characterCount() - 1;
        c.setPosition(random.bounded(length + 1));
        switch (step % 5) {
        case 0: // a few new lines
            c.insertText(QStringLiteral("x\ny\nz"));
            break;
        case 1: // a run of lines removed
            c.setPosition(std::min(length, c.position() + random.bounded(60000)), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 2: // many lines at once
            c.insertText(Numbered(4200).join(QLatin1Char('\n')));
            break;
        case 3: // a format only
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3);
            c.mergeCharFormat([] {
                QTextCharFormat f;
                f.setFontPointSize(20);
                return f;
            }());
            break;
        default: doc.undo();
        }
        ExpectStacked(*layout, doc);
        if (HasFatalFailure())
            return;
    }
}

// Margins from a pasted page or a file, however wild, leave a text the scroll bars can count,
// every paragraph's text where a click finds it, and nothing left of the box's edge.
TEST_F(LineLayoutTest, WildMarginsStayCountable)
{
    RichEdit edit;
    edit.SetLines({QStringLiteral("far"), QStringLiteral("back"), QStringLiteral("wide"),
                   QStringLiteral("next"), QStringLiteral("Hello world")});
    auto *layout = qobject_cast<TLineLayout *>(edit.document()->documentLayout());
    ASSERT_TRUE(layout);
    QTextCursor c(edit.document());
    for (const auto &[top, bottom] : {std::pair{0.0, -1e30}, {1e30, 0.0}, {-1e30, 0.0}, {0.0, 1e30}}) {
        QTextBlockFormat f;
        f.setTopMargin(top);
        f.setBottomMargin(bottom);
        c.setBlockFormat(f);
        c.movePosition(QTextCursor::NextBlock);
    }
    QTextBlockFormat left;
    left.setLeftMargin(-30);
    left.setTextIndent(-1e6);
    c.setBlockFormat(left);
    const QSizeF size = layout->documentSize();
    EXPECT_LT(size.height(), 1e5);
    ExpectStacked(*layout, *edit.document());
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        const QTextLine line = b.layout()->lineAt(0);
        EXPECT_GE(line.x(), edit.document()->documentMargin()) << b.text().toStdString();
        const QPointF text(line.x() + 2, r.top() + line.y() + line.height() / 2);
        EXPECT_EQ(edit.document()->findBlock(layout->hitTest(text, Qt::FuzzyHit)).text(), b.text());
    }
}

// A paragraph of very many soft breaks, and a very long line: the end of each can be reached.
TEST_F(LineLayoutTest, LongParagraphsReachTheirEnd)
{
    RichEdit edit;
    edit.resize(300, 200);
    QString breaks;
    for (int i = 0; i < 90000; ++i)
        breaks += QStringLiteral("b%1").arg(i) + QChar::LineSeparator;
    edit.SetText(breaks + QStringLiteral("end\n") + QString(160000, QLatin1Char('W'))
                 + QStringLiteral("z\nnext"));
    auto *layout = qobject_cast<TLineLayout *>(edit.document()->documentLayout());
    ASSERT_TRUE(layout);
    const QTextDocument &doc = *edit.document();
    ExpectStacked(*layout, doc);
    const QRectF last = layout->blockBoundingRect(doc.firstBlock());
    const QTextLayout &soft = *doc.firstBlock().layout();
    EXPECT_EQ(soft.lineCount(), 90001);
    EXPECT_LE(soft.lineAt(90000).y() + soft.lineAt(90000).height(), last.height());
    // The long line's last character lies inside the text's size and is hit where it stands.
    const QTextBlock wide = doc.findBlockByNumber(1);
    const QRectF r = layout->blockBoundingRect(wide);
    const int z = wide.length() - 2;
    const QTextLine line = wide.layout()->lineForTextPosition(z);
    const QPointF at(line.cursorToX(z) + 1, r.top() + line.y() + line.height() / 2);
    EXPECT_LT(at.x(), layout->documentSize().width());
    EXPECT_EQ(layout->hitTest(at, Qt::FuzzyHit), wide.position() + z);
}

// Lines taller than the default font, as a page pasted from a word processor brings.
void FillTall(RichEdit &edit, int count)
{
    edit.SetLines([count] {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("Person %1").arg(i);
        return lines;
    }());
    QTextCursor all(edit.document());
    all.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setFontPointSize(edit.document()->defaultFont().pointSizeF() * 1.8);
    all.mergeCharFormat(f);
}

void ExpectCaretOnView(const RichEdit &edit, const char *after)
{
    const QRect caret = edit.cursorRect();
    EXPECT_TRUE(edit.viewport()->rect().contains(caret))
        << after << ": caret " << caret.y() << ".." << caret.bottom() << " of " << edit.viewport()->height();
}

// What is on the screen, not drawn anew: the pixels a person sees.
QImage OnScreen(RichEdit &edit)
{
    QApplication::processEvents();
    const QPoint at = edit.viewport()->mapTo(&edit, QPoint(0, 0));
    return edit.screen()
        ->grabWindow(edit.winId(), at.x(), at.y(), edit.viewport()->width(), edit.viewport()->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage DrawnAnew(RichEdit &edit)
{
    edit.viewport()->update();
    return OnScreen(edit);
}

// One press, one search, one key: the caret or the match is on view; a turn of the wheel
// then shows what the layout holds, so a click lands on the line drawn under it.
TEST_F(LineLayoutTest, TallLinesShowWhereTheyAreHit)
{
    RichEdit edit;
    edit.setLineWrapMode(QTextEdit::NoWrap);
    edit.resize(300, 240);
    edit.show();
    FillTall(edit, 2000);
    QApplication::processEvents();
    edit.setFocus();

    Key(edit, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    ExpectCaretOnView(edit, "Ctrl+End");
    Key(edit, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::processEvents();
    ExpectCaretOnView(edit, "a key at the end");

    const int found = edit.FindText(QStringLiteral("Person 1400"), 0, edit.TextLength(), 0);
    ASSERT_GT(found, 0);
    edit.SetSelStart(found);
    edit.SetSelLength(11);
    QApplication::processEvents();
    ExpectCaretOnView(edit, "a search");

    Key(edit, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    for (int notch = 0; notch < 12; ++notch) {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit.viewport(), &wheel);
        const QImage seen = OnScreen(edit);
        ASSERT_EQ(seen, DrawnAnew(edit)) << "after notch " << notch + 1;
    }
    // A click on each line drawn hits the line the layout puts there.
    auto *layout = qobject_cast<TLineLayout *>(edit.document()->documentLayout());
    const int offset = edit.verticalScrollBar()->value();
    for (int y = 5; y < edit.viewport()->height(); y += 7) {
        const int hit = edit.cursorForPosition(QPoint(40, y)).blockNumber();
        const QRectF r = layout->blockBoundingRect(edit.document()->findBlockByNumber(hit));
        EXPECT_TRUE(r.top() <= y + offset && y + offset < r.bottom() + 1) << "y " << y;
    }
}

// Addresses of many sizes with blank lines between them, the same for the same seed, opened
// as a file is: nothing of it laid out yet.
void FillMixed(RichEdit &edit, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\f0 ";
    for (int i = 0; i < 600; ++i) {
        rtf += "\\fs" + QByteArray::number(2 * random.bounded(10, 29)) + ' ';
        if (random.bounded(4) != 0)
            rtf += "Person " + QByteArray::number(i) + " \\fs"
                   + QByteArray::number(2 * random.bounded(10, 29)) + " Apt " + QByteArray::number(i);
        rtf += "\\par ";
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("mixed.rtf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(rtf + '}') > 0);
    file.close();
    ASSERT_TRUE(edit.LoadFromFile(file.fileName(), [](qint64, qint64) { return true; }));
}

void Wheel(RichEdit &edit, int notches)
{
    const QPointF at(100, 100);
    QWheelEvent wheel(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.viewport(), &wheel);
}

// A box that has only ever been scrolled once, to the place the other one shows.
QImage FreshAt(const RichEdit &seen, quint32 seed)
{
    const auto *layout = qobject_cast<TLineLayout *>(seen.document()->documentLayout());
    const QScrollBar *bar = seen.verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum() && bar->maximum() > 0;
    // Held by the first paragraph that starts on view: what lies above it may not be laid out there.
    int number = layout->NumberAt(bar->value());
    if (layout->Top(number) < bar->value() && number + 1 < seen.document()->blockCount()
        && layout->Top(number + 1) < bar->value() + seen.viewport()->height())
        ++number;
    const double y = layout->Top(number) - bar->value();

    RichEdit fresh;
    fresh.resize(seen.size());
    fresh.show();
    FillMixed(fresh, seed);
    const auto *freshLayout = qobject_cast<TLineLayout *>(fresh.document()->documentLayout());
    QScrollBar *freshBar = fresh.verticalScrollBar();
    for (int pass = 0; pass < 8; ++pass) {
        freshBar->setValue(atEnd ? freshBar->maximum()
                                 : static_cast<int>(std::lround(freshLayout->Top(number) - y)));
        QApplication::processEvents();
        fresh.viewport()->repaint();
        if ((atEnd && freshBar->value() == freshBar->maximum())
            || (!atEnd && freshLayout->Top(number) - freshBar->value() == y))
            break;
    }
    return fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whatever way a person moves through a long text of mixed sizes, what is on the screen is the
// text at that place, and a click on a line drawn puts the caret on that line.
TEST_F(LineLayoutTest, WhatIsOnViewAfterAnyScrollIsTheText)
{
    for (const quint32 seed : {7u, 49u}) {
        RichEdit edit;
        edit.resize(300, 240);
        edit.show();
        FillMixed(edit, seed);
        QApplication::processEvents();
        edit.setFocus();
        QRandomGenerator random(seed);
        QString last = QStringLiteral("start");
        for (int step = 0; step < 150; ++step) {
            // Mostly the wheel, mostly up: upwards the heights above are found as they come.
            switch (random.bounded(10)) {
            case 0:
            case 1:
            case 7:
            case 8:
            case 9:
                last = QStringLiteral("wheel");
                Wheel(edit, random.bounded(4) ? 1 : -random.bounded(1, 4));
                break;
            case 2:
                last = QStringLiteral("page");
                Key(edit, random.bounded(2) ? Qt::Key_PageUp : Qt::Key_PageDown);
                break;
            case 3: {
                last = QStringLiteral("thumb");
                QScrollBar *bar = edit.verticalScrollBar();
                bar->setSliderDown(true);
                bar->setSliderPosition(random.bounded(bar->maximum() + 1));
                bar->setSliderDown(false);
                break;
            }
            case 4:
                last = QStringLiteral("ctrl+home");
                Key(edit, Qt::Key_Home, Qt::ControlModifier);
                break;
            case 5:
                last = QStringLiteral("ctrl+end");
                Key(edit, Qt::Key_End, Qt::ControlModifier);
                break;
            default: {
                const QString what = QStringLiteral("Person %1 ").arg(random.bounded(600));
                last = QStringLiteral("find ") + what;
                const int found = edit.FindText(what, 0, edit.TextLength(), 0);
                if (found >= 0) {
                    edit.SetSelStart(found);
                    edit.SetSelLength(0);
                }
            }
            }
            // The caret blinks: it is left out of the picture.
            QImage seen = OnScreen(edit);
            QImage fresh = FreshAt(edit, seed);
            const QRect caret = edit.cursorRect().adjusted(-2, 0, 2, 0);
            QPainter(&seen).fillRect(caret, Qt::white);
            QPainter(&fresh).fillRect(caret, Qt::white);
            ASSERT_EQ(seen, fresh) << "seed " << seed << " step " << step << " " << last.toStdString();

            const auto *layout = qobject_cast<TLineLayout *>(edit.document()->documentLayout());
            const int offset = edit.verticalScrollBar()->value();
            for (QTextBlock b = edit.document()->findBlockByNumber(layout->NumberAt(offset));
                 b.isValid() && layout->Top(b.blockNumber()) < offset + edit.viewport()->height();
                 b = b.next()) {
                for (int i = 0; i < b.layout()->lineCount(); ++i) {
                    const QTextLine line = b.layout()->lineAt(i);
                    const int y =
                        static_cast<int>(layout->Top(b.blockNumber()) + line.y() + line.height() / 2)
                        - offset;
                    if (y < 0 || y >= edit.viewport()->height())
                        continue;
                    const QTextCursor hit = edit.cursorForPosition(QPoint(20, y));
                    ASSERT_TRUE(hit.blockNumber() == b.blockNumber()
                                && b.layout()->lineForTextPosition(hit.positionInBlock()).lineNumber() == i)
                        << "seed " << seed << " step " << step << " " << last.toStdString() << ": y " << y;
                }
            }
        }
    }
}

} // namespace
