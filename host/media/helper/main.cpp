#include "host/media/helper/serve.h"

// A media helper process: decodes files for the host's media channel, one request at a time,
// over the socket the host gave it.
int main(int argc, char** argv) {
  return vellora::host::media::helper::runMediaHelper(argc, argv);
}
