#pragma once

#include "ovClasses.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Date-times travel as day counts since 1899-12-30 with the time of day as fraction.
using TDateTime = double;

// SP values as text: "%5.3f" per value, comma separated ("2.350,12.500"); no values give the empty text.
QString SPToText(const QList<float>& values);
// Splits at commas and blanks (quoted items unquoted) and converts each item; a bad item raises a
// conversion error.
QList<float> TextToSP(const QString& text);

// The SP values of one match.
class TovMatchSp : public TovComplexType
{
    Q_GADGET
    KIVO_COMPLEX(TovMatchSp)
    Q_PROPERTY(int ID MEMBER FID)
    Q_PROPERTY(QString BetStr READ GetBetStr WRITE SetBetStr)
    Q_PROPERTY(QString PerStr READ GetPerStr WRITE SetPerStr)
    Q_PROPERTY(int State MEMBER FState)
    Q_PROPERTY(int CC MEMBER FCC)
public:
    virtual QString GetBetStr() const;
    virtual void SetBetStr(const QString& text);
    virtual QString GetPerStr() const;
    virtual void SetPerStr(const QString& text);

    const QList<float>& BetSP() const { return FBetSP; }
    const QList<float>& PerSP() const { return FPerSP; }

    int FID = 0;
    int FState = 0; // 1 = on sale
    int FCC = 0;

protected:
    QList<float> FBetSP;
    QList<float> FPerSP;
};

// One match row of an issue's schedule.
class TovMatchItem : public TovMatchSp
{
    Q_GADGET
    KIVO_COMPLEX(TovMatchItem)
    Q_PROPERTY(QString RobinName MEMBER FRobinName)
    Q_PROPERTY(QString HostTeam MEMBER FHostTeam)
    Q_PROPERTY(QString VisitTeam MEMBER FVisitTeam)
    Q_PROPERTY(QString InfoUrl MEMBER FInfoUrl)
    Q_PROPERTY(double PlayTime MEMBER FPlayTime)
    Q_PROPERTY(double EndSellTime MEMBER FEndSellTime)
    Q_PROPERTY(QString Memo MEMBER FMemo)
public:
    QString FRobinName;
    QString FHostTeam;
    QString FVisitTeam;
    QString FInfoUrl;
    TDateTime FPlayTime = 0;
    TDateTime FEndSellTime = 0;
    QString FMemo;
};

// A match row that also records, per SP value, its trend against the baseline schedule.
class TovMatchSpStateItem : public TovMatchItem
{
    Q_GADGET
    KIVO_COMPLEX(TovMatchSpStateItem)
public:
    enum Trend : quint8
    {
        Unchanged = 0,
        Rose = 1,
        Fell = 2,
    };

    // Setting the SP values zeroes the trends, one per value.
    void SetBetStr(const QString& text) override;

    const QByteArray& SpState() const { return FSpState; }
    int spState(int index) const;
    void setSpState(int index, quint8 state);

private:
    QByteArray FSpState;
};

// An issue's schedule.
class TovMatchList : public TovThreadComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TovMatchList)
    Q_PROPERTY(QString Issue MEMBER FIssue)
    Q_PROPERTY(int WareID MEMBER FWareID)
    Q_PROPERTY(double BeginTime MEMBER FBeginTime)
    Q_PROPERTY(double EndTime MEMBER FEndTime)
    Q_PROPERTY(int State MEMBER FState)
public:
    TovMatchList();

    TovMatchItem* Items(int index) const { return itemAs<TovMatchItem>(index); }

    QString FIssue;
    int FWareID = 0;
    TDateTime FBeginTime = 0;
    TDateTime FEndTime = 0;
    int FState = 0;
};

// The latest schedule with SP trends; its items are TovMatchSpStateItem.
class TovMatchSpStateList : public TovMatchList
{
    Q_GADGET
    KIVO_COMPLEX(TovMatchSpStateList)
public:
    TovMatchSpStateList();

    TovMatchSpStateItem* stateItem(int index) const { return itemAs<TovMatchSpStateItem>(index); }
};

// Reads a schedule stream into list (items of itemClass); nothing happens without a list. Reads from the
// start of the stream.
void LoadMatchList(const QByteArray& stream, TovComplexTypeList* list, TovComplexTypeClass itemClass);
void LoadMatchList(QIODevice& stream, TovComplexTypeList* list, TovComplexTypeClass itemClass);
// The stream of a schedule, as the match service sends it.
QByteArray SaveMatchList(TovComplexTypeList& list);
