#pragma once

#include "IUserInteraction.h"

#include <memory>

class IProcessLauncher;
class QFileDialog;
class QUrl;
class QWidget;

// Message boxes and file dialogs over the active window; documents through the desktop services.
class QtUserInteraction final : public IUserInteraction
{
public:
    explicit QtUserInteraction(IProcessLauncher& launcher, QString title = defaultTitle());

    QString title() const override { return m_title; }
    void showInfo(const QString& text) override;
    void showMessage(const QString& text) override;
    void showWarning(const QString& text) override;
    void showError(const QString& text) override;
    bool askYesNo(const QString& text) override;
    QString getOpenFileName(const QString& filter, const QString& initialDirectory,
                            const QString& defaultSuffix) override;
    QString getSaveFileName(const QString& filter, const QString& initialDirectory, const QString& suggestedName,
                            const QString& defaultSuffix) override;
    bool openDocument(const QString& pathOrUrl) override;
    bool startProcess(const QString& program, const QStringList& arguments,
                      const QString& workingDirectory = QString()) override;

    // "文本文件|*.txt|所有文件|*.*" becomes "文本文件 (*.txt);;所有文件 (*.*)"; Qt filters pass unchanged.
    static QString toQtFilter(const QString& filter);
    // The save dialog getSaveFileName runs (built apart so it can be looked at); without an initial folder it
    // starts in the user's documents folder.
    static std::unique_ptr<QFileDialog> createSaveDialog(QWidget* parent, const QString& filter,
                                                         const QString& initialDirectory, const QString& suggestedName,
                                                         const QString& defaultSuffix);
    // The open dialog getOpenFileName runs.
    static std::unique_ptr<QFileDialog> createOpenDialog(QWidget* parent, const QString& filter,
                                                         const QString& initialDirectory, const QString& defaultSuffix);
    // The address a text stands for: a web address as it is, anything else as a local file.
    static QUrl documentUrl(const QString& pathOrUrl);

private:
    QWidget* dialogParent() const;

    IProcessLauncher& m_launcher;
    QString m_title;
};
