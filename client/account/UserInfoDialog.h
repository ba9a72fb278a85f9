#pragma once

#include "ProductDialog.h"

#include <QStringList>

struct ScreenServices;
class QTabWidget;
class GridView;
class UserInfo;

// User information (用户信息/登录信息): the session's login record and user record as label/value lines, one
// page each.
class UserInfoDialog final : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoDialog)

public:
    // The first page is filled at once.
    explicit UserInfoDialog(ScreenServices& services, QWidget* owner = nullptr);
    ~UserInfoDialog() override;

    // "label:=value" lines of the two pages.
    static QStringList loginLines(const UserInfo& user);
    static QStringList userLines(const UserInfo& user);
    // The default date-time text of a day count: the date, and the time when there is one.
    static QString dateTimeText(double dayCount);

    QTabWidget* m_pages = nullptr;
    GridView* m_grid = nullptr;

    void onPageChanged();

private:
    ScreenServices& m_services;
};
