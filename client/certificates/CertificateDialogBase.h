#pragma once

#include "ProductDialog.h"

class IUserInteraction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class CertificateManager;

// The base of the four certificate dialogs: a certificate picker, a password field and a file field. Every
// operation goes to the certificate manager, which shows its outcome itself.
class CertificateDialogBase : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CertificateDialogBase)

public:
    CertificateDialogBase(CertificateManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~CertificateDialogBase() override;

    void fillCertList();
    bool checkCertSelected();
    bool checkFileName();
    bool doDelete();
    bool doBackup();
    bool doImport();
    bool doChangePassword(const QString& newPassword);

    QLabel* m_passwordLabel = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLabel* m_certLabel = nullptr;
    QComboBox* m_certBox = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_filePath = nullptr;
    QToolButton* m_passwordKeyboardButton = nullptr;
    QToolButton* m_browseButton = nullptr;

    // The screen point of the last soft keyboard.
    QPoint lastKeyboardPoint() const { return m_keyboardPoint; }
    // The file dialogs' filter and default extension.
    static QString fileFilter() { return QStringLiteral("*.cbi|*.cbi"); }
    static QString fileSuffix() { return QStringLiteral("cbi"); }

protected:
    // Places a control at the form position given for its 406-pixel-wide client.
    void place(QWidget* control, int left, int top, int width = -1, int height = -1);
    QLabel* addLabel(const QString& name, const QString& text, int left, int top);
    // A 203 x 20 edit box at the form position.
    QLineEdit* addEdit(const QString& name, int left, int top, bool password);
    // A "软键盘" button at the form position that types into the field.
    QToolButton* keyboardButton(const QString& name, QLineEdit* field, int left, int top);
    void setCaptions(const QString& caption, const QString& title);
    void setFormHeight(int clientHeight);
    void hideFileRow();
    void runOpenDialog();
    void runSaveDialog();

    CertificateManager& m_manager;
    IUserInteraction& m_ui;

private:
    void onCertChanged();
    void openKeyboard(QToolButton* button, QLineEdit* field);

    QPoint m_keyboardPoint;
};
