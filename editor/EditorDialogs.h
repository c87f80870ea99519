// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's one road to its modal boxes: the questions it asks the teacher (save the changes,
// save a letter the classic form lacks), its messages, the file dialogs, the school's key and the
// printer. The window asks IEditorDialogs and never a Qt box directly, so that tests answer in the
// teacher's place.

#include "core/cipher/ZIVaziz.h"

#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
class QWidget;

// "Редактор тестов - Viradava": the caption of the editor's boxes and the end of its title.
QString EditorTitle();

enum class TSaveChoice { Save, Discard, Cancel };

// What a file dialog of the editor is for: the filters it offers follow from it.
enum class TFileKind { Test, Pdf, Import };

class IEditorDialogs {
public:
    virtual ~IEditorDialogs() = default;

    // "Сохранить изменения в NAME?" with Save, Discard and Cancel.
    virtual TSaveChoice AskSaveChanges(QWidget* parent, const QString& documentName) = 0;
    // A question with two answers named yes and no: yes is the default (Enter), no the answer
    // of Esc; true for yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& yes,
                          const QString& no) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // nullopt when the teacher cancels.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, TFileKind kind,
                                                   const QString& startDir) = 0;
    virtual std::optional<QString> GetSaveFileName(QWidget* parent, TFileKind kind,
                                                   const QString& suggested) = 0;
    // The «Ключ школы» box; nullopt when cancelled.
    virtual std::optional<TCryptKey> AskKey(QWidget* parent) = 0;
    // The print dialog for a printer; false when cancelled.
    virtual bool SetUpPrinter(QWidget* parent, QPrinter& printer) = 0;
    // The lines of a list the teacher reads through, under a heading, with one OK.
    virtual void ShowList(QWidget* parent, const QString& heading, const QStringList& lines) = 0;
};

// The real boxes: QMessageBox, QFileDialog, TKeyDialog and QPrintDialog.
class TQtEditorDialogs : public IEditorDialogs {
public:
    TSaveChoice AskSaveChanges(QWidget* parent, const QString& documentName) override;
    bool AskYesNo(QWidget* parent, const QString& text, const QString& yes,
                  const QString& no) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, TFileKind kind,
                                           const QString& startDir) override;
    std::optional<QString> GetSaveFileName(QWidget* parent, TFileKind kind,
                                           const QString& suggested) override;
    std::optional<TCryptKey> AskKey(QWidget* parent) override;
    bool SetUpPrinter(QWidget* parent, QPrinter& printer) override;
    void ShowList(QWidget* parent, const QString& heading, const QStringList& lines) override;
};

// The question of AskSaveChanges.
QString SaveChangesText(const QString& documentName);
// The filters of the file dialogs.
QString FileFilter(TFileKind kind);
