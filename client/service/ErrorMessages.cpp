/*
 * Turns the service's refusal codes into Chinese text for the user, from one constant table built
 * into the program. One function looks up a single code and the other writes the whole table out
 * as text lines, so a row added to the table shows up in both. Neither changes any state, so they
 * can be called in any order.
 */
#include "ErrorMessages.h"

#include <iterator>

namespace {

// One table row. It holds bare pointers to UTF-16 string literals, which last as long as the
// program, so the table can be constexpr and nothing has to be freed.
struct CodeMessage
{
    // Must end in a null character, as a literal does, because its length is found by scanning for
    // it.
    const char16_t* code;
    const char16_t* message;
};

// First match wins, as in the order below.
constexpr CodeMessage Messages[] = {
    {u"Account0001", u"取款密码错误"},
    {u"Account0002", u"金额不足"},
    {u"Account0004", u"金额格式转换有误"},
    {u"Account0005", u"充值失败"},
    {u"Account0006", u"机构回馈支付失败"},
    {u"Account0007", u"取款金额过小"},
    {u"Account0008", u"取款信息不全"},
    {u"Account0009", u"超过取款金额限制"},
    {u"Account0010", u"超过每日取款金额限制"},
    {u"Account0011", u"超过每日取款次数限制"},
    {u"Account0012", u"其他未知错误"},
    {u"Bet101", u"未知的用户参与来源。"},
    {u"Bet102", u"无效的用户IP地址。"},
    {u"Bet103", u"用户名为null或空。"},
    {u"Bet201", u"未指定商品期号。"},
    {u"Bet301", u"未知的投注方式。"},
    {u"Bet302", u"未指定投注内容字符串。"},
    {u"Bet303", u"一个投注内容字符串为空。"},
    {u"Bet304", u"倍数无效。"},
    {u"Bet305", u"金额无效。"},
    {u"Bet306", u"上传文件名为空。"},
    {u"Bet307", u"原始订单ID无效。"},
    {u"Bet308", u"投注提前停售分钟数与计算值不符"},
    {u"Bet309", u"投注单数量无效（不能为负数）"},
    {u"Bet310", u"提前停售分钟数无效（不能为负数）"},
    {u"Bet311", u"上传方式不支持按票数确定提前停售分钟数"},
    {u"Bet312", u"单场异步上传必须提供场次号列表"},
    {u"Bet313", u"单场异步上传必须提供过关方式"},
    {u"Bet314", u"单场异步上传场次数超过玩法的允许范围"},
    {u"Bet315", u"单场异步上传过关方式不是玩法允许的过关方式"},
    {u"Bet316", u"单场异步上传过关方式不是单项过关方式"},
    {u"Bet317", u"单场异步上传场次数与过关方式不匹配"},
    {u"Bet4101", u"方案标题为空。"},
    {u"Bet4102", u"方案标题超长。"},
    {u"Bet4103", u"方案描述为空。"},
    {u"Bet4104", u"方案描述超长。"},
    {u"Bet4105", u"方案金额无效。"},
    {u"Bet4106", u"方案份数无效。"},
    {u"Bet4107", u"每份金额无效。"},
    {u"Bet4108", u"每份金额太小。"},
    {u"Bet4109", u"每份金额与计算值不符。"},
    {u"Bet4110", u"发起人佣金比例无效。"},
    {u"Bet4111", u"发起人佣金比例太大。"},
    {u"Bet4112", u"发起人认购份数无效。"},
    {u"Bet4113", u"发起人认购份数太少。"},
    {u"Bet4114", u"发起人认购金额无效。"},
    {u"Bet4115", u"发起人认购金额与计算值不符。"},
    {u"Bet4116", u"保底份数无效。"},
    {u"Bet4117", u"保底份数太少。"},
    {u"Bet4118", u"保底金额无效。"},
    {u"Bet4119", u"保底金额与计算值不符。"},
    {u"Bet4120", u"高级合买自定义延后分钟数超出范围。"},
    {u"Bet4121", u"一个允许参与的用户登录昵称为空。"},
    {u"Bet4122", u"合买参与密码长度太短。"},
    {u"Bet4123", u"合买参与密码长度太长。"},
    {u"Bet4124", u"合买方案金额与投注内容金额不符。"},
    {u"Bet4201", u"自动追号期数无效。"},
    {u"Bet501", u"CA签名验证失败。"},
    {u"Bet601", u"未知的彩种玩法。"},
    {u"Bet602", u"单场竞猜投注内容字符串格式错误。"},
    {u"Bet603", u"投注内容字符串解析失败。"},
    {u"Bet604", u"过关方式字符串解析失败。"},
    {u"Bet605", u"过关方式不是彩种的有效过关方式。"},
    {u"Bet606", u"过关方式与投注内容配对无效。"},
    {u"Bet607", u"金额与各个投注内容累计值不符。"},
    {u"Bet608", u"原始订单不存在。"},
    {u"Bet609", u"原始订单的彩种玩法与当前不一致。"},
    {u"Bet701", u"商品不存在。"},
    {u"Bet702", u"商品不在销售中。"},
    {u"Bet703", u"一个场次不存在。"},
    {u"Bet704", u"一个场次不在销售中。"},
    {u"Bet705", u"已过停售时刻。"},
    {u"Bet801", u"金额扣除失败。"},
    {u"Bet802", u"金额冻结失败。"},
    {u"Bet901", u"用户登录不存在。"},
    {u"Bet902", u"用户登录记录不存在。"},
    {u"Bet903", u"用户登录记录不是相同用户登录的。"},
    {u"Bet904", u"参与订单不存在。"},
    {u"Bet905", u"合买参与份数太多(剩余份数不够)。"},
    {u"BetA01", u"不是合买订单"},
    {u"BetA02", u"合买不是未满员状态"},
    {u"BetA03", u"订单已出票,无法撤单"},
    {u"BetA04", u"订单认购进度不在允许范围"},
    {u"BetA05", u"发起人不正确(非发起人)"},
    {u"BetA06", u"超出高级合买成功最低份数"},
    {u"BetA07", u"不是高级合买订单"},
    {u"BetA08", u"合买参与用户名被限制"},
    {u"User0001", u"初始化"},
    {u"User0002", u"用户名为空或null"},
    {u"User0003", u"密码为空或null"},
    {u"User0004", u"登录IP地址为空或null"},
    {u"User0005", u"CA登录但是用户证书Base64字符串为空或null"},
    {u"User0006", u"CA登录证书ID为空或null"},
    {u"User0007", u"CA登录用户签名数据为空或null"},
    {u"User0008", u"CA登录用户用作签名的源数据为空或null"},
    {u"User0009", u"数据库连接访问失败异常文本属性有异常数据"},
    {u"User0010", u"用户名不存在"},
    {u"User0011", u"密码错误"},
    {u"User0012", u"验证用户签名数据有效性时返回false"},
    {u"User0013", u"登录成功后读取数据出现异常"},
    {u"User0014", u"帐户被锁定"},
    {u"User0015", u"登陆错误次数太多"},
    {u"User0016", u"根据证书序列号没有找到用户"},
    {u"User0017", u"证书状态为不可用该证书已被注销"},
    {u"User0018", u"IP地址被锁定"},
    {u"User0019", u"根据用户名读取用户数据失败"},
    {u"User0020", u"邮箱地址已经存在"},
    {u"User0021", u"证书已过期"},
    {u"User0022", u"证书已注销"},
    {u"User0023", u"用户登录信息修改失败"},
    {u"User0024", u"用户登录信息修改成功"},
    {u"User0025", u"非证书用户"},
    // The service's own codes beyond the original table: a taken login name at registration, and a login,
    // registration or password change turned away while the password checks are all busy.
    {u"User0026", u"用户名已经存在"},
    {u"User0027", u"服务器繁忙，请稍后再试"},
};

} // namespace

// Looks the code up by a linear scan and returns its message. The whole code has to match, apart
// from letter case: "bet101" finds the Bet101 row, while "Bet10" or a code with a trailing space
// finds none.
QString errorMessage(const QString& code)
{
    // Stops at the first hit, so a later row whose code differs only in case would never be
    // reached.
    for (const CodeMessage& m : Messages) {
        if (code.compare(QStringView(m.code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(m.message);
    }
    // An unlisted code comes back unchanged, so the caller still has something to show:
    // "Account0003" has no row and is returned as it is, and an empty code gives an empty text. A
    // caller cannot tell from the result alone that the lookup missed.
    return code;
}

namespace kivo {

// Lists the table as code=message lines in table order, for example "User0011=密码错误". The codes
// hold only letters and digits, so the first equals sign in a line ends the code.
QStringList errorMessageLines()
{
    QStringList lines;
    // std::size is unsigned and reserve takes the signed qsizetype, hence the cast.
    lines.reserve(static_cast<qsizetype>(std::size(Messages)));
    // The code becomes a QString first so that each + joins text; adding u'=' to the bare pointer
    // would move the pointer instead.
    for (const CodeMessage& m : Messages)
        lines << QString::fromUtf16(m.code) + u'=' + QString::fromUtf16(m.message);
    return lines;
}

} // namespace kivo
