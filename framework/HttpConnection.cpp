/*
 * Opens requests on a WinInet connection handle that the session stores here. Each request
 * registers the address of its own target as context, which leads status reports back to the
 * session.
 */
#include "framework/HttpConnection.h"

#include <memory>

#include "framework/HttpFile.h"
#include "framework/InternetException.h"

CHttpConnection::CHttpConnection(CInternetSession* session, LPCSTR server, INTERNET_PORT port, DWORD_PTR context)
    : session_(session), server_(server), port_(port), target_{session, context}
{
}

CHttpConnection::~CHttpConnection()
{
    CHttpConnection::Close();
}

void CHttpConnection::Close()
{
    AfxCloseInternetHandle(connection_);
}

CHttpFile* CHttpConnection::OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags)
{
    CString object = objectName;
    // "index.html" becomes "/index.html", and an empty name becomes "/".
    if (object.IsEmpty() || object[0] != '/')
        object = "/" + object;
    // Created before the handle because WinInet is given the address of its target_. Until
    // release, the unique_ptr deletes it if the throw below is taken.
    std::unique_ptr<CHttpFile> file(new CHttpFile(session_, context));
    HINTERNET handle = HttpOpenRequestA(connection_, verb, object, version, referer, acceptTypes, flags,
                                        reinterpret_cast<DWORD_PTR>(&file->target_));
    if (!handle)
        AfxThrowInternetException(context);
    file->request_ = handle;
    return file.release();
}
