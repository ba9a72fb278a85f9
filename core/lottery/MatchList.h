#pragma once

#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Date-times travel as day counts since 1899-12-30 with the time of day as fraction.
using DayCount = double;

// SP values as text: "%5.3f" per value, comma separated ("2.350,12.500"); no values give the empty text.
QString spToText(const QList<float>& values);
// Splits at commas and blanks (quoted items unquoted) and converts each item; a bad item raises a
// conversion error.
QList<float> textToSP(const QString& text);

// The SP values of one match.
class MatchOdds : public Record
{
    Q_GADGET
    KIVO_RECORD(MatchOdds)
    Q_PROPERTY(int ID MEMBER FID)
    Q_PROPERTY(QString BetStr READ getBetStr WRITE setBetStr)
    Q_PROPERTY(QString PerStr READ getPerStr WRITE setPerStr)
    Q_PROPERTY(int State MEMBER m_state)
    Q_PROPERTY(int CC MEMBER FCC)
public:
    virtual QString getBetStr() const;
    virtual void setBetStr(const QString& text);
    virtual QString getPerStr() const;
    virtual void setPerStr(const QString& text);

    const QList<float>& betSP() const { return m_betSP; }
    const QList<float>& perSP() const { return m_perSP; }

    int FID = 0;
    int m_state = 0; // 1 = on sale
    int FCC = 0;

protected:
    QList<float> m_betSP;
    QList<float> m_perSP;
};

// One match row of an issue's schedule.
class MatchRow : public MatchOdds
{
    Q_GADGET
    KIVO_RECORD(MatchRow)
    Q_CLASSINFO("wireName", "TovMatchItem")
    Q_PROPERTY(QString RobinName MEMBER m_leagueName)
    Q_PROPERTY(QString HostTeam MEMBER m_hostTeam)
    Q_PROPERTY(QString VisitTeam MEMBER m_visitTeam)
    Q_PROPERTY(QString InfoUrl MEMBER m_infoUrl)
    Q_PROPERTY(double PlayTime MEMBER m_playTime)
    Q_PROPERTY(double EndSellTime MEMBER m_endSellTime)
    Q_PROPERTY(QString Memo MEMBER m_memo)
public:
    QString m_leagueName;
    QString m_hostTeam;
    QString m_visitTeam;
    QString m_infoUrl;
    DayCount m_playTime = 0;
    DayCount m_endSellTime = 0;
    QString m_memo;
};

// A match row that also records, per SP value, its trend against the baseline schedule.
class MatchTrendRow : public MatchRow
{
    Q_GADGET
    KIVO_RECORD(MatchTrendRow)
    Q_CLASSINFO("wireName", "TovMatchSpStateItem")
public:
    enum Trend : quint8
    {
        Unchanged = 0,
        Rose = 1,
        Fell = 2,
    };

    // Setting the SP values zeroes the trends, one per value.
    void setBetStr(const QString& text) override;

    const QByteArray& spState() const { return m_spState; }
    int spState(int index) const;
    void setSpState(int index, quint8 state);

private:
    QByteArray m_spState;
};

// An issue's schedule.
class MatchList : public LockedRecordList
{
    Q_GADGET
    KIVO_RECORD(MatchList)
    Q_PROPERTY(QString Issue MEMBER m_issue)
    Q_PROPERTY(int WareID MEMBER m_wareID)
    Q_PROPERTY(double BeginTime MEMBER m_beginTime)
    Q_PROPERTY(double EndTime MEMBER m_endTime)
    Q_PROPERTY(int State MEMBER m_state)
public:
    MatchList();

    MatchRow* items(int index) const { return itemAs<MatchRow>(index); }

    QString m_issue;
    int m_wareID = 0;
    DayCount m_beginTime = 0;
    DayCount m_endTime = 0;
    int m_state = 0;
};

// The latest schedule with SP trends; its items are MatchTrendRow.
class MatchTrendList : public MatchList
{
    Q_GADGET
    KIVO_RECORD(MatchTrendList)
public:
    MatchTrendList();

    MatchTrendRow* stateItem(int index) const { return itemAs<MatchTrendRow>(index); }
};

// Reads a schedule stream into list (items of itemClass); nothing happens without a list. Reads from the
// start of the stream.
void loadMatchList(const QByteArray& stream, RecordList* list, RecordClass itemClass);
void loadMatchList(QIODevice& stream, RecordList* list, RecordClass itemClass);
// The stream of a schedule, as the match service sends it.
QByteArray saveMatchList(RecordList& list);
