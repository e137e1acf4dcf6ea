// The greeting extension's web module: one action, for requests with empty path information,
// that answers a fixed greeting. Its settings are the stored module res/RCDATA/TWEBMODULE1.dfm.
#pragma once

#include "web/HTTPApp.h"

namespace Unit1 {

using classes::TComponent;
using classes::TObject;
using web::TWebRequest;
using web::TWebResponse;

class TWebModule1 : public web::TWebModule {
  KW_CLASS(TWebModule1, web::TWebModule)
  explicit TWebModule1(TComponent* Owner);

  // The greeting; the request is not read.
  void WebModule1WebActionItem1Action(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled);

  static void Publish(classes::Published<TWebModule1>& p);
};

}  // namespace Unit1
