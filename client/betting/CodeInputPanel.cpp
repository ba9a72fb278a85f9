/*
 * Edits the upload code of each option of a game, in a grid of title labels above digit boxes.
 * Choosing a game returns the fixed pool of labels and boxes to the frame, moves as many as the
 * game needs into the grid panel, then fills in titles and default codes. Input is checked twice:
 * an event filter stops unwanted keys, and the text-change handler covers what arrives by other
 * ways, such as pasting. Being a child of the grid panel is what marks a box as in use.
 */
#include "CodeInputPanel.h"

#include "Game.h"
#include "IUserInteraction.h"
#include "SoftKeyboard.h"
#include "TicketFile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

// Empty text passes, which lets CodeEditChange accept a box that has just been cleared.
bool kivo::isAllDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool kivo::isDiscardedKey(const QKeyEvent& key)
{
    const QString text = key.text();
    // Keys without text, such as arrows, and Ctrl combinations pass, so moving the cursor and
    // pasting keep working.
    if (text.isEmpty() || key.modifiers().testFlag(Qt::ControlModifier))
        return false;
    // These keys carry a control character as text, so without the exception the digit test would
    // discard them and block leaving the box.
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return false;
    default:
        return !(text.size() == 1 && text[0] >= u'0' && text[0] <= u'9');
    }
}

TfmeCodeInput::TfmeCodeInput(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fmeCI"));
    GrdPnl = new QWidget(this);
    GrdPnl->setObjectName(QStringLiteral("GrdPnl"));
    FOptionHeader = new QLabel(QStringLiteral("选项"), this);
    FOptionHeader->setObjectName(QStringLiteral("FOptionHeader"));
    FCodeHeader = new QLabel(QStringLiteral("上传字符"), this);
    FCodeHeader->setObjectName(QStringLiteral("FCodeHeader"));
    for (QLabel* header : {FOptionHeader, FCodeHeader})
        header->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < PairCount; ++i) {
        auto* title = new QLabel(this);
        title->setObjectName(QStringLiteral("lblTitle%1").arg(i + 1));
        title->setAlignment(Qt::AlignCenter);
        FTitleLabels << title;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtCode%1").arg(i + 1));
        edit->setAlignment(Qt::AlignCenter);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { CodeEditChange(edit); });
        FCodeEdits << edit;
    }
    DetachOptions();
}

TfmeCodeInput::~TfmeCodeInput() = default;

// Detaching comes before building: going from five options to three, the last two pairs would
// otherwise stay visible in the grid.
void TfmeCodeInput::SetLotto(int lottoID)
{
    m_lotto = gameById(lottoID);
    DetachOptions();
    BuildGrid(lottoID);
    PlaceOptions(lottoID);
}

int TfmeCodeInput::GetCodeLength() const
{
    return m_lotto ? uploadCodeLayout(m_lotto->lottoID()).codeLength : 1;
}

std::bitset<256> TfmeCodeInput::GetCodeChars() const
{
    std::bitset<256> chars;
    for (const QLineEdit* edit : FCodeEdits) {
        // Detached boxes keep their text from an earlier game, so they must not contribute
        // characters.
        if (edit->parentWidget() != GrdPnl)
            continue;
        for (QChar c : edit->text()) {
            // Characters from 256 up have no bit, and bitset::set would throw for them.
            if (c.unicode() < 256)
                chars.set(c.unicode());
        }
    }
    return chars;
}

QStringList TfmeCodeInput::codes() const
{
    QStringList out;
    const int count = m_lotto ? m_lotto->optionCount() : 0;
    for (int i = 0; i < count; ++i)
        out << FCodeEdits[i]->text();
    return out;
}

QString TfmeCodeInput::GetCodeMapping() const
{
    return m_lotto ? buildCodeMapping(codes(), m_lotto->titleList()) : QString();
}

// Without m_ui no message appears, but the result is still false and the focus still moves.
bool TfmeCodeInput::CheckCodes()
{
    const QStringList all = codes();
    const QString message = checkUploadCodes(all);
    if (message.isEmpty())
        return true;
    if (m_ui)
        showInfo(*m_ui, message);
    // The box at fault gets the focus: the first empty one, else the first repeated one.
    for (int i = 0; i < all.size(); ++i) {
        const bool empty = all[i].isEmpty();
        const bool repeated = !empty && all.mid(0, i).contains(all[i], Qt::CaseInsensitive);
        // The earliest box matching either condition wins: with codes "3", "3" and "", the scan
        // stops at the second box.
        if (empty || repeated) {
            FCodeEdits[i]->setFocus();
            break;
        }
    }
    return false;
}

void TfmeCodeInput::DetachOptions()
{
    for (QWidget* w : std::initializer_list<QWidget*> {FOptionHeader, FCodeHeader}) {
        w->setParent(this);
        w->hide();
    }
    for (int i = 0; i < PairCount; ++i) {
        for (QWidget* w : std::initializer_list<QWidget*> {FTitleLabels[i], FCodeEdits[i]}) {
            w->setParent(this);
            // Needed in the constructor, where the widgets are already children of the frame and
            // setParent changes nothing.
            w->hide();
        }
    }
}

void TfmeCodeInput::BuildGrid(int lottoID)
{
    const UploadCodeLayout& layout = uploadCodeLayout(lottoID);
    const auto place = [this](QWidget* w, int row, int col) {
        w->setParent(GrdPnl);
        // Column 0 holds the row headers at their own width; column 3, for example, starts two
        // code columns after the header.
        const int x = col == 0 ? 0 : HeaderWidth + (col - 1) * CodeColumnWidth;
        const int width = col == 0 ? HeaderWidth : CodeColumnWidth;
        w->setGeometry(x + 1, row * RowHeight + 2, width - 2, RowHeight - 4);
        // Reparenting hides a widget, so it has to be shown again.
        w->show();
    };
    place(FOptionHeader, 0, 0);
    place(FCodeHeader, 1, 0);
    // Each row group takes two rows, titles above codes.
    GrdPnl->setFixedSize(layout.codeColumns * CodeColumnWidth + 93, layout.rowGroups * 2 * RowHeight);
    setMinimumSize(GrdPnl->size());
    // The option cells; PlaceOptions gives them their titles and codes.
    for (int i = 0; i < m_lotto->optionCount() && i < PairCount; ++i) {
        place(FTitleLabels[i], layout.rows[i], layout.columns[i]);
        place(FCodeEdits[i], layout.rows[i] + 1, layout.columns[i]);
    }
    emit panelResized();
}

void TfmeCodeInput::PlaceOptions(int lottoID)
{
    const UploadCodeLayout& layout = uploadCodeLayout(lottoID);
    for (int i = 0; i < m_lotto->optionCount() && i < PairCount; ++i) {
        FTitleLabels[i]->setText(m_lotto->titles(i));
        FTitleLabels[i]->setToolTip(m_lotto->titles(i));
        // Blocked so that a default code filling a focused box doesn't trigger the jump to the
        // next one.
        const QSignalBlocker block(FCodeEdits[i]);
        FCodeEdits[i]->setText(layout.defaultCodes[i]);
    }
}

bool TfmeCodeInput::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && kivo::isDiscardedKey(*static_cast<QKeyEvent*>(event))) {
            // A discarded key also erases the digits already typed, and returning true keeps it
            // from reaching the box.
            edit->clear();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TfmeCodeInput::CodeEditChange(QLineEdit* edit)
{
    const QString text = edit->text();
    const int length = GetCodeLength();
    // Codes are digits: a ticket file is filtered byte by byte on them whatever its encoding.
    if (text.size() > length || !kivo::isAllDigits(text)) {
        // Clearing re-enters this handler with empty text, which passes the check, so the
        // recursion ends there.
        edit->clear();
        return;
    }
    // With a length of 2, "1" waits and "12" moves on; the focus test keeps text set in other
    // boxes from moving it.
    if (text.size() == length && edit->hasFocus())
        sendKeys(QStringLiteral("{TAB}"), false);
}
