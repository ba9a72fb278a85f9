/*
 * Builds the form the certificate dialogs share and turns its fields into certificate manager
 * calls. The constructor lays out the controls and fills the picker with the manager's names;
 * choosing another name recolours the picker by certificate kind. The operation methods check the
 * fields they need, hand the texts to the manager and return its success flag, which the derived
 * dialogs use to decide whether to close. After a successful delete or import the picker is filled
 * again, because the manager's list has changed.
 */
#include "CertificateDialogBase.h"

#include "CertificateManager.h"
#include "IUserInteraction.h"
#include "SoftKeyboard.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
// The top panel's height: form positions below it land in the client area this much higher.
constexpr int TopPanelHeight = 63;
constexpr int BottomPanelHeight = 41;
} // namespace

// The manager and the user interaction are kept as references, so both must outlive the dialog.
CertificateDialogBase::CertificateDialogBase(CertificateManager& manager, IUserInteraction& ui, QWidget* owner)
    : ProductDialog(owner)
    , m_manager(manager)
    , m_ui(ui)
{
    // A derived constructor may call this again with another height: control positions depend on
    // the top panel only, so rows already placed stay where they are.
    setFormHeight(231);
    // The form is narrower than the base dialog: the title wraps before the logo.
    m_titleLabel->setFixedSize(228, 54);
    m_certLabel = addLabel(QStringLiteral("Label3"), QStringLiteral("本机安装的证书:"), 16, 85);
    m_certBox = new QComboBox(clientArea());
    m_certBox->setObjectName(QStringLiteral("cmbCert"));
    m_certBox->setEditable(false);
    place(m_certBox, 110, 82, 203, 20);
    m_passwordLabel = addLabel(QStringLiteral("Label1"), QStringLiteral("请输入证书密码:"), 16, 112);
    m_password = addEdit(QStringLiteral("edtPwd"), 110, 109, true);
    m_passwordKeyboardButton = keyboardButton(QStringLiteral("spdbtnKey"), m_password, 319, 109);
    m_fileLabel = addLabel(QStringLiteral("Label2"), QStringLiteral("请输入文件位置:"), 16, 139);
    m_filePath = addEdit(QStringLiteral("edtPath"), 110, 136, false);
    m_browseButton = new QToolButton(clientArea());
    m_browseButton->setObjectName(QStringLiteral("spdbtnOpen"));
    m_browseButton->setText(QStringLiteral("选择文件"));
    place(m_browseButton, 319, 136, 74, 21);

    // OK has no result of its own: each dialog closes itself when its operation succeeded.
    setModalResult(m_okButton, mrNone);
    setModalResult(m_cancelButton, mrCancel);
    // The fill below blocks this signal and calls the handler itself, so the first colouring does
    // not depend on the connection.
    connect(m_certBox, &QComboBox::currentIndexChanged, this, &CertificateDialogBase::onCertChanged);
    fillCertList();
}

CertificateDialogBase::~CertificateDialogBase() = default;

void CertificateDialogBase::setFormHeight(int clientHeight)
{
    setFixedSize(406, clientHeight);
    // What the two panels leave over goes to the controls: a height of 231 gives 231 - 63 - 41 =
    // 127 pixels.
    clientArea()->setMinimumHeight(clientHeight - TopPanelHeight - BottomPanelHeight);
}

void CertificateDialogBase::place(QWidget* control, int left, int top, int width, int height)
{
    // A form position of 82 becomes 82 - 63 = 19 inside the client area. Without the shift each
    // row would sit one panel height too low.
    control->move(left, top - TopPanelHeight);
    // Both sizes must be positive to fix the size. The default of -1 lets the control take the
    // size its content asks for, which is how labels fit their text.
    if (width > 0 && height > 0)
        control->setFixedSize(width, height);
    else
        control->adjustSize();
}

QLabel* CertificateDialogBase::addLabel(const QString& name, const QString& text, int left, int top)
{
    // The client area is the Qt parent and deletes the label; callers keep the pointer only to
    // reach it.
    auto* label = new QLabel(text, clientArea());
    label->setObjectName(name);
    place(label, left, top);
    return label;
}

QLineEdit* CertificateDialogBase::addEdit(const QString& name, int left, int top, bool password)
{
    auto* edit = new QLineEdit(clientArea());
    edit->setObjectName(name);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    place(edit, left, top, 203, 20);
    return edit;
}

void CertificateDialogBase::setCaptions(const QString& caption, const QString& title)
{
    setWindowTitle(caption);
    m_titleLabel->setText(title);
}

QToolButton* CertificateDialogBase::keyboardButton(const QString& name, QLineEdit* field, int left, int top)
{
    auto* button = new QToolButton(clientArea());
    button->setObjectName(name);
    button->setText(QStringLiteral("软键盘"));
    place(button, left, top, 74, 21);
    // The lambda holds plain pointers to the button and the field, both children of the dialog's
    // area. With the dialog as context object, the connection ends when the dialog does.
    connect(button, &QToolButton::clicked, this, [this, button, field] { openKeyboard(button, field); });
    return button;
}

void CertificateDialogBase::hideFileRow()
{
    m_fileLabel->hide();
    m_filePath->hide();
    m_browseButton->hide();
}

void CertificateDialogBase::openKeyboard(QToolButton* button, QLineEdit* field)
{
    // The keyboard opens at the button's top right corner.
    m_keyboardPoint = button->parentWidget()->mapToGlobal(QPoint(button->x() + button->width(), button->y()));
    // The point is stored before the keyboard opens, so lastKeyboardPoint() already reports it
    // while the keyboard is in use.
    softKeyboardForEdit(m_keyboardPoint, field);
}

void CertificateDialogBase::fillCertList()
{
    // The manager joins its names into one comma-separated text with quotes where needed;
    // splitting it with the matching function keeps a name that contains a comma in one piece.
    const QStringList names = kivo::cert::splitCertNames(m_manager.getCertNames());
    {
        // Clearing and refilling the box changes its index and would run onCertChanged on
        // half-built contents. The inner scope ends the block before the selection is made.
        QSignalBlocker block(m_certBox);
        m_certBox->clear();
        m_certBox->addItems(names);
    }
    if (!names.isEmpty()) {
        m_certBox->setCurrentIndex(0);
        // Adding items to an empty box already selects index 0, so setting it again emits no
        // signal; the colour has to be applied by hand.
        onCertChanged();
    }
}

void CertificateDialogBase::onCertChanged()
{
    if (m_certBox->currentIndex() < 0)
        return;
    // The kind is looked up by name; a name the manager does not know gives -2, which getKindColor
    // answers with its default red.
    const KindColor kind = m_manager.getKindColor(m_manager.getCertKind(m_certBox->currentText()));
    const QColor color(kind.red, kind.green, kind.blue);
    QPalette palette = m_certBox->palette();
    palette.setColor(QPalette::Base, color);
    // Both roles get the colour, since it depends on the widget style which of them fills a box
    // that cannot be edited.
    palette.setColor(QPalette::Button, color);
    m_certBox->setPalette(palette);
}

bool CertificateDialogBase::checkCertSelected()
{
    if (m_certBox->currentIndex() >= 0)
        return true;
    showInfo(m_ui, QStringLiteral("请选择一个证书用户!"));
    return false;
}

// Spaces alone count as no name. Whether the file exists is not asked, as a backup may create it.
bool CertificateDialogBase::checkFileName()
{
    if (!m_filePath->text().trimmed().isEmpty())
        return true;
    showInfo(m_ui, QStringLiteral("文件名不能为空!"));
    return false;
}

bool CertificateDialogBase::doDelete()
{
    if (!checkCertSelected())
        return false;
    const bool ok = m_manager.deleteCert(m_certBox->currentText(), m_password->text());
    // A refused delete keeps the list and the current selection, so the user can correct the
    // password and try again.
    if (ok)
        fillCertList();
    return ok;
}

bool CertificateDialogBase::doBackup()
{
    // The file is checked first and the test stops there, so a form lacking both shows one
    // message, not two.
    if (!checkFileName() || !checkCertSelected())
        return false;
    return m_manager.backupCert(m_certBox->currentText(), m_password->text(), m_filePath->text());
}

bool CertificateDialogBase::doImport()
{
    // isFile() is false for a missing path and for a folder, so both get the same message before
    // the manager is asked.
    if (m_filePath->text().isEmpty() || !QFileInfo(m_filePath->text()).isFile()) {
        showInfo(m_ui, QStringLiteral("证书文件不存在!"));
        return false;
    }
    const bool ok = m_manager.importCert(m_password->text(), m_filePath->text());
    if (ok)
        fillCertList();
    return ok;
}

// The old password is taken from the shared field, the new one from the caller, since this form
// has no field for it. Comparing it with a repeated entry is the caller's job.
bool CertificateDialogBase::doChangePassword(const QString& newPassword)
{
    if (!checkCertSelected())
        return false;
    return m_manager.changeCertPassword(m_certBox->currentText(), m_password->text(), newPassword);
}

void CertificateDialogBase::runOpenDialog()
{
    const QString name = m_ui.getOpenFileName(fileFilter(), QString(), fileSuffix());
    // An empty name means nothing was chosen; a path entered earlier then stays in the field.
    if (!name.isEmpty())
        m_filePath->setText(name);
}

void CertificateDialogBase::runSaveDialog()
{
    const QString name = m_ui.getSaveFileName(fileFilter(), QString(), QString(), fileSuffix());
    if (!name.isEmpty())
        m_filePath->setText(name);
}
