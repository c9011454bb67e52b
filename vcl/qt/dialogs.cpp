#include "vcl/dialogs.h"

#include "vcl/forms.h"
#include "private/controls.h"
#include "private/qtsupport.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace vcl {

TOpenDialog::TOpenDialog(TComponent *AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute()
{
    QWidget *parent = Application->MainForm() ? detail::handle(Application->MainForm()) : nullptr;
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!fileName_.empty()) {
        const QFileInfo previous(qt::path(fileName_));
        dialog->setDirectory(previous.absolutePath());
        dialog->selectFile(previous.fileName());
    }
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    if (chosen)
        fileName_ = qt::path(dialog->selectedFiles().constFirst());
    delete dialog.data();
    return chosen;
}

} // namespace vcl
