/*
 * Shows the session's login record and user record on two tabs that share a single grid. Each
 * record becomes a list of "label:=value" lines; onPageChanged() picks the list for the current
 * tab, cuts the lines into the two columns and moves the grid onto that tab's page. The
 * constructor builds the tabs and the grid, connects the tab signal only then, and fills the first
 * page itself. The records are fetched from the facade again on each page change and are only
 * displayed.
 */
#include "UserInfoDialog.h"

#include "ClientFacade.h"
#include "Clock.h"
#include "GridPage.h"
#include "MainWindow.h"
#include "ScreenServices.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A label must not contain "=", since onPageChanged() cuts at the first one. A value may: "昵称"
// with "a=b" makes "昵称:=a=b", which is cut into "昵称:" and "a=b".
QString line(const QString& label, const QString& value)
{
    return label + QStringLiteral(":") + QStringLiteral("=") + value;
}

} // namespace

// The fraction of the day count decides the form: 45000 gives the date alone, 45000.5 the date
// with a time. A moment at exactly midnight therefore shows without its time. NaN and infinities
// give an empty text, as 0 does.
QString UserInfoDialog::dateTimeText(double dayCount)
{
    // Day 0 is how the service sends a date it does not have (no birthday, never logged in): nothing to show.
    if (dayCount == 0 || !std::isfinite(dayCount))
        return QString();
    const QDateTime t = kivo::fromDayCount(dayCount);
    if (dayCount == std::floor(dayCount))
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The order of the lines is the order of the rows. A date that is not there keeps its row, with an
// empty value.
QStringList UserInfoDialog::loginLines(const UserInfo& user)
{
    const SessionLogin& l = user.login;
    return {line(QStringLiteral("昵称"), l.NickName),
            line(QStringLiteral("最后登录时间"), dateTimeText(l.LatestLoginTime)),
            line(QStringLiteral("最后投注时间"), dateTimeText(l.LatestOrderTime))};
}

// Everything is turned into text here because both grid columns are text columns. The sex and the
// level appear as bare numbers, and the certificate flag as -1 for yes and 0 for no.
QStringList UserInfoDialog::userLines(const UserInfo& user)
{
    const SessionUser& u = user.user;
    return {
        line(QStringLiteral("昵称"), u.RealName),
        line(QStringLiteral("称谓"), u.Title),
        line(QStringLiteral("证件名称"), u.PaperName),
        line(QStringLiteral("证件号码"), u.PaperNumber),
        line(QStringLiteral("出生日期"), dateTimeText(u.Birthday)),
        line(QStringLiteral("性别"), QString::number(u.Sex)),
        line(QStringLiteral("邮箱"), u.Email),
        line(QStringLiteral("个人网址"), u.Http),
        line(QStringLiteral("注册时间"), dateTimeText(u.RegisterTime)),
        line(QStringLiteral("帐户余额"), kivo::formatMoney(u.AmountFund)),
        line(QStringLiteral("冻结金额"), kivo::formatMoney(u.FrozenFund)),
        line(QStringLiteral("虚拟资金余额"), kivo::formatMoney(u.ViceAmountFund)),
        line(QStringLiteral("虚拟冻结资金"), kivo::formatMoney(u.ViceFrozenFund)),
        line(QStringLiteral("点数"), QString::number(u.Point)),
        line(QStringLiteral("级别"), QString::number(u.UserLevel)),
        line(QStringLiteral("是否证书用户"), u.IsCAUsered ? QStringLiteral("-1") : QStringLiteral("0")),
        line(QStringLiteral("证书过期时间"), dateTimeText(u.ExpirationTime)),
        line(QStringLiteral("手机"), u.Mobile),
        line(QStringLiteral("办公地址"), u.BusinessAddress),
        line(QStringLiteral("办公邮编"), u.BusinessZip),
        line(QStringLiteral("办公电话"), u.BusinessPhone),
        line(QStringLiteral("办公传真"), u.BusinessFax),
        line(QStringLiteral("家庭地址"), u.HomeAddress),
        line(QStringLiteral("家庭邮编"), u.HomeZip),
        line(QStringLiteral("家庭电话"), u.HomePhone),
        line(QStringLiteral("家庭传真"), u.HomeFax),
    };
}

UserInfoDialog::UserInfoDialog(ScreenServices& services, QWidget* owner)
    : ProductDialog(owner)
    , m_services(services)
{
    setObjectName(QStringLiteral("frmUserInfo"));
    setWindowTitle(QStringLiteral("用户信息/登录信息"));
    m_titleLabel->setText(QStringLiteral("查看用户登录信息和用户详细信息"));
    m_pages = new QTabWidget(clientArea());
    m_pages->setObjectName(QStringLiteral("pgUserInfo"));
    // The order of the captions fixes the tab indexes: onPageChanged() takes 0 for the login
    // record and any other index for the user record.
    for (const QString& caption : {QStringLiteral("登录信息"), QStringLiteral("用户信息")}) {
        auto* page = new QWidget(m_pages);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
        m_pages->addTab(page, caption);
    }
    // The grid starts as a child of the first page but is not in its layout yet; onPageChanged()
    // puts it there.
    m_grid = new GridView(m_pages->widget(0), this);
    m_grid->setObjectName(QStringLiteral("nxGrid"));
    const ColumnClassRef text = columnClassByName(QStringLiteral("TNxTextColumn"));
    m_grid->addColumn(text, QStringLiteral("Name"), QStringLiteral("名称"), false);
    m_grid->addColumn(text, QStringLiteral("Value"), QStringLiteral("值"), false);
    m_grid->setColumnWidth(0, 150);
    m_grid->setColumnWidth(1, 300);
    auto* body = new QVBoxLayout(clientArea());
    body->setContentsMargins(6, 6, 6, 6);
    body->addWidget(m_pages);
    resize(520, 560);
    // Connected only after the tabs are added: QTabWidget emits currentChanged for its first tab,
    // and at that moment m_grid would still be null.
    connect(m_pages, &QTabWidget::currentChanged, this, &UserInfoDialog::onPageChanged);
    // Filled now, not only on a page change: otherwise the dialog opens on an empty first page.
    m_pages->setCurrentIndex(0);
    // Called directly, because index 0 is already current and setting it again emits no signal.
    onPageChanged();
}

UserInfoDialog::~UserInfoDialog() = default;

void UserInfoDialog::onPageChanged()
{
    const UserInfo& user = m_services.service.userInfo();
    const QStringList lines = m_pages->currentIndex() == 0 ? loginLines(user) : userLines(user);
    // The old rows go first, since the two lists differ in length.
    m_grid->clearRows();
    if (!lines.isEmpty())
        m_grid->addRow(static_cast<int>(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        m_grid->setCell(0, i, lines[i].left(eq));
        m_grid->setCell(1, i, lines[i].mid(eq + 1));
    }
    QWidget* page = m_pages->currentWidget();
    // On a tab change the grid moves to the other page. setParent() hides a widget, so it has to
    // be shown again after it has joined the new page's layout.
    if (m_grid->parentWidget() != page) {
        m_grid->setParent(page);
        page->layout()->addWidget(m_grid);
        m_grid->show();
    } else if (page->layout()->indexOf(m_grid) < 0) {
        // Reached by the constructor's call, when the grid already has this page as its parent but
        // no place in the layout.
        page->layout()->addWidget(m_grid);
    }
}
