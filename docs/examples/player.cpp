// A media player on the file named on the command line: the nine-button bar of TMediaPlayer2
// opens the file's device when the form is shown and plays it; the buttons do the rest. A file
// that cannot be opened is reported in a message box, as the bar reports its device's errors.
//
//   player FILE        (a .wav, .avi, .mp4, .mid …)
#include <cstdio>

#include "vcl/Forms.h"
#include "widgetkit/mplayer2.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: player FILE\n");
    return 2;
  }
  vcl::TApplication* app = vcl::Application();
  vcl::TForm* form = nullptr;
  app->CreateForm(form);
  form->SetCaption("Reproductor");
  form->SetClientWidth(280);
  form->SetClientHeight(60);

  auto* player = new mplayer2::TMediaPlayer2(form);
  player->SetParent(form);
  player->SetLeft(12);
  player->SetTop(14);
  player->SetFileName(rtl::Utf8ToAnsi(argv[1]));  // file names are UTF-8 on Linux; the library's text is not
  player->SetOnNotify([player](classes::TObject*) {
    if (player->Mode() == mplayer2::mpStopped) std::puts("terminado");
  });
  form->SetOnShow([player](classes::TObject*) {
    try {
      player->Open();
      player->SetNotify(true);  // OnNotify when the play ends
      player->Play();
    } catch (const std::exception& e) {
      vcl::Application()->ShowException(e);
    }
  });
  return app->Run();
}
