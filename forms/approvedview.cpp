/*
 * Lists the approved documents of a master-detail menu entry, read-only and page by page. open()
 * checks the browse right, resolves the entry to its document table and passes it to openDataForm.
 * openFormDataset() then names that table and opens the pager m_pages. Each paging or search
 * handler asks m_pages for the change, then calls showPosition() to refresh the label, the buttons
 * and the status panel.
 */
#include "forms/approvedview.h"

#include "catalog/catalognames.h"
#include "catalog/menucatalog.h"
#include "dataset/approvedpages.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "framework/pub_base.h"
#include "framework/savesetform.h"
#include "widgets/dbgrid.h"
#include "window/mainframe.h"
#include "window/messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QToolButton>

namespace {

// Boxes sit over the main frame's widget when there is a main frame, otherwise over the active
// window.
QWidget *messageParent()
{
    if (MainFrame *frame = mainFrame())
        return frame->frameWidget();
    return QApplication::activeWindow();
}

} // namespace

QWidget *Tf_approvedview::open(const OpenRequest &request)
{
    // Browsing is this window's whole use: without the right nothing is read.
    if (!loadrights(request.login, request.name).browerop) {
        MessageBox::show(messageParent(), QStringLiteral("您沒有瀏覽「%1」的權限，請與系統管理員聯系。").arg(request.caption));
        return nullptr;
    }
    // The request's dataset names a menu entry, and only an entry of the master-detail form type
    // is accepted. That entry's own dataset is the table this window lists.
    const std::optional<MenuEntry> document = MenuCatalog(catalogConnection()).entry(request.dataset);
    if (!document || document->formType.trimmed() != Catalog::FormType::masterdetail)
        throw DbError::refused(QStringLiteral("選單項目「%1」的 form_dataset「%2」不是單據（%3）的選單項目，"
                                              "無法列出已審核的單據。請與系統管理員聯系（tavren-admin check 會列出它）。")
                                   .arg(request.name, request.dataset, Catalog::FormType::masterdetail));
    auto *form = createForm<Tf_approvedview>();
    form->m_documentEntry = document->name.trimmed();
    // The form opens on a copy of the request whose dataset is the document entry's table rather
    // than the menu entry's name.
    OpenRequest table = request;
    table.dataset = document->dataset.trimmed();
    return openDataForm(form, table, DataForm::Kind::MasterDetail);
}

// The table is named and made read-only before the pager opens it, and the result is always true.
bool Tf_approvedview::openFormDataset(const QString &source)
{
    ADOTable1->setTableName(source);
    ADOTable1->setReadOnly(true);
    m_pages->open();
    return true;
}

void Tf_approvedview::applyFormRights(const Tsyspo &rights)
{
    Tool_print->setEnabled(rights.printop);
}

// ---- Paging and search ----------------------------------------------------------------

void Tf_approvedview::searchClick()
{
    // A NUL, which only a paste can bring, is in no stored text and no server takes it.
    const QString text = trimtext(searchEdit->text()).remove(QChar(0));
    // The date range is applied only while the box is both enabled and checked. Otherwise null
    // dates are passed.
    const bool dates = dateBox->isEnabled() && dateBox->isChecked();
    m_pages->search(text, dates ? fromDate->date() : QDate(), dates ? toDate->date() : QDate());
    showPosition();
}

void Tf_approvedview::clearClick()
{
    searchEdit->clear();
    dateBox->setChecked(false);
    m_pages->search(QString());
    showPosition();
}

void Tf_approvedview::firstPageClick()
{
    m_pages->showPage(0);
    showPosition();
}

void Tf_approvedview::priorPageClick()
{
    m_pages->showPage(m_pages->page() - 1);
    showPosition();
}

void Tf_approvedview::nextPageClick()
{
    m_pages->showPage(m_pages->page() + 1);
    showPosition();
}

void Tf_approvedview::lastPageClick()
{
    m_pages->showPage(m_pages->pageCount() - 1);
    showPosition();
}

void Tf_approvedview::showPosition()
{
    const int page = m_pages->page();
    // On page 0 of 3 the label reads page 1 of 3, first and prior are disabled, and next and last
    // are enabled. With no pages, last is -1, so next and last are disabled too.
    const int last = m_pages->pageCount() - 1;
    pageLabel->setText(QStringLiteral("第 %1／%2 頁，共 %3 張已審核單據")
                           .arg(page + 1)
                           .arg(last + 1)
                           .arg(m_pages->total()));
    firstpage->setEnabled(page > 0);
    priorpage->setEnabled(page > 0);
    nextpage->setEnabled(page < last);
    lastpage->setEnabled(page < last);
    // The record total goes to status panel 3 only when a main frame exists.
    if (mainFrame())
        mainFrame()->setStatusPanelText(3, QString::number(m_pages->total()) + QStringLiteral("條記錄"));
}

// ---- The other buttons -------------------------------------------------------------------

void Tf_approvedview::Tool_printClick()
{
    // As the document window prints: the active page's lines and the documents.
    const int index = PageControl2->currentIndex();
    // Falls back to the document table itself when the active page index has no detail source.
    Dataset *lines = index >= 0 && index < detailsources.size() ? detailsources[index]->dataset() : nullptr;
    showprint(this, lines ? lines : ADOTable1, ADOTable1);
}

void Tf_approvedview::exitClick()
{
    // Inside an MDI sub-window the sub-window is closed so its frame goes too; otherwise the form
    // closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void Tf_approvedview::wwDBGrid1TitleButtonClick(const QString &fieldName)
{
    // The page's documents only: the pages themselves keep the key's order.
    ADOTable1->setSort(fieldName);
}
