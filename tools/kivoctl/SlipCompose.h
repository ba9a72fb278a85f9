#pragma once

#include "BetScheme.h"
#include "Game.h"
#include "Prompter.h"
#include "SelectionMatrix.h"

#include <QStringList>

#include <memory>

namespace kivoctl {

// A bet slip without a screen, filled the way the bet slip is: the bet lines ("1:[胜,平]/@5:[负]", lines and
// options in any order, "@" for a banker) go through the game's selection matrix, the pass modes must be
// among those the slip offers and are put in its display order, the multiple within the slip's 1 to 99.
// Anything else raises KivoException with a message that names it.
class SlipCompose
{
public:
    SlipCompose(int game, const QString& content, const QStringList& modes, int multiple);

    const Game& lotto() const { return *m_logic->lotto(); }
    SlipLines& orders() { return m_orders; }
    BetScheme& scheme() { return *m_scheme; }
    // The modes the slip offers for these lines, as the game lists them.
    const QStringList& offered() const { return m_offered; }
    // The first check's message, or "ok" when the slip may be sent.
    QString check();

    // The multiple text of --multiple, within the slip's range.
    static int parseMultiple(const QString& text);

private:
    std::unique_ptr<HandicapResultMatrix> m_logic;
    SlipLines m_orders;
    QStringList m_offered;
    ScriptedPrompter m_prompter;
    std::unique_ptr<BetScheme> m_scheme;
};

} // namespace kivoctl
