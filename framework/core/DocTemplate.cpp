/*
 * Builds a document and its frame from runtime classes, and keeps that one pair for later New and
 * Open calls. OpenDocumentFile creates the pair if there is none, fills the document through
 * OnNewDocument or OnOpenDocument, and updates the frame last. CloseDocument hands both to the
 * application's DeleteLater instead of deleting them on the spot, since it can be called from the
 * document's own OnCloseDocument.
 */
#include "framework/core/DocTemplate.h"

#include "framework/core/Document.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/Ids.h"
#include "framework/core/View.h"
#include "framework/core/WinApp.h"

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass<CDocument>& docClass,
                           const CRuntimeClass<CFrameWnd>& frameClass, const CRuntimeClass<CView>& viewClass)
    : m_nIDResource(resourceId), m_docClass(docClass), m_frameClass(frameClass), m_viewClass(viewClass)
{}

CDocTemplate::~CDocTemplate() = default;

std::string CDocTemplate::GetDocString(EDocStringIndex index) const
{
    const std::string docString = CWinApp::GetApp()->LoadString(m_nIDResource).value_or("");
    // Skips one newline per field. For "Main\nScore\nNew" and index 1, the newline at 4 puts start
    // at 5, the next one is at 10, and the result is "Score".
    std::size_t start = 0;
    for (int field = 0; field < static_cast<int>(index); ++field) {
        const auto newline = docString.find('\n', start);
        if (newline == std::string::npos)
            return {};
        start = newline + 1;
    }
    const auto end = docString.find('\n', start);
    return docString.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc)
{
    std::string title = GetDocString(EDocStringIndex::kDocName);
    if (title.empty())
        title = CWinApp::GetApp()->LoadString(AFX_IDS_UNTITLED).value_or("Untitled");
    doc->SetTitle(title);
}

std::unique_ptr<CDocument> CDocTemplate::CreateNewDocument()
{
    std::unique_ptr<CDocument> doc = m_docClass.CreateObject();
    if (doc != nullptr)
        doc->m_pDocTemplate = this;
    return doc;
}

std::unique_ptr<CFrameWnd> CDocTemplate::CreateNewFrame(CDocument* doc)
{
    std::unique_ptr<CFrameWnd> frame = m_frameClass.CreateObject();
    if (frame == nullptr)
        return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = &m_viewClass;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, &context)) {
        CWinApp::GetApp()->DeleteLater(std::move(frame));
        return nullptr;
    }
    return frame;
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // The frame (with its view) goes before the document.
    m_frame.reset();
    m_doc.reset();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible)
{
    CWinApp* app = CWinApp::GetApp();
    bool created = false;
    if (m_doc == nullptr) {
        std::unique_ptr<CDocument> doc = CreateNewDocument();
        // A missing document also gives a null frame, so the one test below covers both failures.
        std::unique_ptr<CFrameWnd> frame = doc != nullptr ? CreateNewFrame(doc.get()) : nullptr;
        if (frame == nullptr) {
            app->DoMessageBox(app->LoadString(AFX_IDP_FAILED_TO_CREATE_DOC).value_or(""));
            if (doc != nullptr)
                app->DeleteLater(std::move(doc));
            return nullptr;
        }
        // The members are set only once both objects exist, so a non-null m_doc implies a frame.
        m_doc = std::move(doc);
        m_frame = std::move(frame);
        created = true;
        if (app->m_pMainWnd == nullptr)
            app->m_pMainWnd = m_frame.get();
    }
    CDocument* doc = m_doc.get();

    if (path.empty()) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            // Only a pair made by this call is taken down; one that was already open stays.
            if (created)
                CloseDocument(doc);
            return nullptr;
        }
    } else {
        // OnOpenDocument sets the flag when it starts replacing content. Clearing it first makes
        // it show, after a failure, whether the old content survived; if so, the earlier value is
        // put back.
        const bool wasModified = doc->IsModified();
        doc->SetModifiedFlag(false);
        if (!doc->OnOpenDocument(path)) {
            if (created) {
                CloseDocument(doc);
                return nullptr;
            }
            if (!doc->IsModified()) {
                // The load never touched the document.
                doc->SetModifiedFlag(wasModified);
                return nullptr;
            }
            // The load had begun replacing the content: start over empty.
            SetDefaultTitle(doc);
            if (doc->OnNewDocument())
                m_frame->InitialUpdateFrame(doc, makeVisible);
            return nullptr;
        }
        doc->SetPathName(path);
    }
    m_frame->InitialUpdateFrame(doc, makeVisible);
    return doc;
}

void CSingleDocTemplate::CloseDocument(CDocument* doc)
{
    if (doc != m_doc.get())
        return;
    CWinApp* app = CWinApp::GetApp();
    if (m_frame != nullptr) {
        // Cleared before the window is destroyed, so that the application doesn't keep a pointer
        // to a dead frame.
        if (app->m_pMainWnd == m_frame.get())
            app->m_pMainWnd = nullptr;
        m_frame->DestroyWindow();
        app->DeleteLater(std::move(m_frame));
    }
    app->DeleteLater(std::move(m_doc));
}
