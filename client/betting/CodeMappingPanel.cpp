/*
 * Keeps the grid on which each option of a game gets its digit code, and checks those codes on
 * request. The PairCount title and box pairs are created once and reused: choosing a game first
 * parks every pair on the frame itself, then moves the needed ones into the grid panel, so the
 * parent of a box tells whether it is in play. Input passes two gates: the event filter judges
 * keys before a box sees them, and onCodeEdited judges the resulting text however it got there.
 */
#include "CodeMappingPanel.h"

#include "Game.h"
#include "IUserInteraction.h"
#include "SoftKeyboard.h"
#include "TicketFile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

bool kivo::isAllDigits(const QString& text)
{
    // QChar::isDigit would also accept digits of other scripts, such as full-width ones, so the
    // range is compared directly.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool kivo::isDiscardedKey(const QKeyEvent& key)
{
    const QString text = key.text();
    // Arrow and modifier keys carry no text, and Ctrl combinations may carry a control character;
    // both must reach the box, or cursor movement and pasting would stop working.
    if (text.isEmpty() || key.modifiers().testFlag(Qt::ControlModifier))
        return false;
    switch (key.key()) {
    // These keys can carry text, so without their own cases the default branch would discard them
    // and Tab could not leave a box.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return false;
    default:
        return !(text.size() == 1 && text[0] >= u'0' && text[0] <= u'9');
    }
}

CodeMappingPanel::CodeMappingPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fmeCI"));
    m_gridPanel = new QWidget(this);
    m_gridPanel->setObjectName(QStringLiteral("GrdPnl"));
    m_optionHeader = new QLabel(QStringLiteral("选项"), this);
    m_optionHeader->setObjectName(QStringLiteral("FOptionHeader"));
    m_codeHeader = new QLabel(QStringLiteral("上传字符"), this);
    m_codeHeader->setObjectName(QStringLiteral("FCodeHeader"));
    for (QLabel* header : {m_optionHeader, m_codeHeader})
        header->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < PairCount; ++i) {
        auto* title = new QLabel(this);
        title->setObjectName(QStringLiteral("lblTitle%1").arg(i + 1));
        title->setAlignment(Qt::AlignCenter);
        m_titleLabels << title;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtCode%1").arg(i + 1));
        edit->setAlignment(Qt::AlignCenter);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { onCodeEdited(edit); });
        m_codeEdits << edit;
    }
    detachOptions();
}

CodeMappingPanel::~CodeMappingPanel() = default;

void CodeMappingPanel::setLotto(int lottoID)
{
    // The lookup comes first: if it raises, the previous game and its layout stay untouched.
    // m_lotto must be set before buildGrid and placeOptions, which read the option count from it.
    m_lotto = gameById(lottoID);
    detachOptions();
    buildGrid(lottoID);
    placeOptions(lottoID);
}

int CodeMappingPanel::getCodeLength() const
{
    // Before a game is chosen a code is taken to be one character long.
    return m_lotto ? uploadCodeLayout(m_lotto->lottoID()).codeLength : 1;
}

std::bitset<256> CodeMappingPanel::getCodeChars() const
{
    std::bitset<256> chars;
    for (const QLineEdit* edit : m_codeEdits) {
        if (edit->parentWidget() != m_gridPanel)
            continue;
        for (QChar c : edit->text()) {
            // bitset::set throws for a position past 255, so wider characters are left out.
            if (c.unicode() < 256)
                chars.set(c.unicode());
        }
    }
    return chars;
}

QStringList CodeMappingPanel::codes() const
{
    QStringList out;
    const int count = m_lotto ? m_lotto->optionCount() : 0;
    for (int i = 0; i < count; ++i)
        out << m_codeEdits[i]->text();
    return out;
}

QString CodeMappingPanel::getCodeMapping() const
{
    return m_lotto ? buildCodeMapping(codes(), m_lotto->titleList()) : QString();
}

bool CodeMappingPanel::checkCodes()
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
        // Only the boxes before this one are compared, so with codes 3, 1, 3 the third box counts
        // as repeated, not the first.
        const bool repeated = !empty && all.mid(0, i).contains(all[i], Qt::CaseInsensitive);
        if (empty || repeated) {
            m_codeEdits[i]->setFocus();
            break;
        }
    }
    return false;
}

void CodeMappingPanel::detachOptions()
{
    for (QWidget* w : std::initializer_list<QWidget*> {m_optionHeader, m_codeHeader}) {
        w->setParent(this);
        w->hide();
    }
    // Runs over every pair, since the previous game may have used more than the next one; a box
    // left in the grid panel would still be counted by getCodeChars.
    for (int i = 0; i < PairCount; ++i) {
        for (QWidget* w : std::initializer_list<QWidget*> {m_titleLabels[i], m_codeEdits[i]}) {
            w->setParent(this);
            w->hide();
        }
    }
}

void CodeMappingPanel::buildGrid(int lottoID)
{
    const UploadCodeLayout& layout = uploadCodeLayout(lottoID);
    const auto place = [this](QWidget* w, int row, int col) {
        w->setParent(m_gridPanel);
        // Column 2 starts at 90 + 45 = 135; with the margins its cell is placed at x 136 and is 43
        // wide and 21 high.
        const int x = col == 0 ? 0 : HeaderWidth + (col - 1) * CodeColumnWidth;
        const int width = col == 0 ? HeaderWidth : CodeColumnWidth;
        w->setGeometry(x + 1, row * RowHeight + 2, width - 2, RowHeight - 4);
        // setParent hides a widget, so it has to be shown again.
        w->show();
    };
    place(m_optionHeader, 0, 0);
    place(m_codeHeader, 1, 0);
    // A row group is a title row with its code row below, so two groups make 4 × 25 = 100 pixels.
    m_gridPanel->setFixedSize(layout.codeColumns * CodeColumnWidth + 93, layout.rowGroups * 2 * RowHeight);
    setMinimumSize(m_gridPanel->size());
    // The option cells; placeOptions gives them their titles and codes.
    for (int i = 0; i < m_lotto->optionCount() && i < PairCount; ++i) {
        place(m_titleLabels[i], layout.rows[i], layout.columns[i]);
        place(m_codeEdits[i], layout.rows[i] + 1, layout.columns[i]);
    }
    // Sent before placeOptions runs, so a directly connected slot sees the new size but still the
    // old titles and codes.
    emit panelResized();
}

void CodeMappingPanel::placeOptions(int lottoID)
{
    const UploadCodeLayout& layout = uploadCodeLayout(lottoID);
    for (int i = 0; i < m_lotto->optionCount() && i < PairCount; ++i) {
        m_titleLabels[i]->setText(m_lotto->titles(i));
        m_titleLabels[i]->setToolTip(m_lotto->titles(i));
        // Without the blocker, setting a default code would run onCodeEdited, which may clear the
        // box or send a Tab.
        const QSignalBlocker block(m_codeEdits[i]);
        m_codeEdits[i]->setText(layout.defaultCodes[i]);
    }
}

bool CodeMappingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && kivo::isDiscardedKey(*static_cast<QKeyEvent*>(event))) {
            edit->clear();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CodeMappingPanel::onCodeEdited(QLineEdit* edit)
{
    const QString text = edit->text();
    const int length = getCodeLength();
    // Codes are digits: a ticket file is filtered byte by byte on them whatever its encoding.
    if (text.size() > length || !kivo::isAllDigits(text)) {
        // Clearing calls this method again with an empty text, which passes the check and ends
        // there.
        edit->clear();
        return;
    }
    // With a length of 2, "1" waits for more and "12" moves on to the next box. The focus test
    // keeps a change made by code from moving the user's focus.
    if (text.size() == length && edit->hasFocus())
        sendKeys(QStringLiteral("{TAB}"), false);
}
