// The fake cloud service for tests: started by scripts/test-servers.sh on loopback.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

#include "tools/fakecloud/cloud_server.h"

// Reads the options, starts the server, writes the ready file if one was asked for and then runs
// the event loop, whose result becomes the exit code. A missing --cert or --key ends with 2; a
// server that does not start, or a ready file that cannot be opened, ends with 1.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Fake cloud service for tests (loopback only)"));
  parser.addHelpOption();
  const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)"),
                                QStringLiteral("file"));
  const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Server private key (PEM)"),
                               QStringLiteral("file"));
  const QCommandLineOption ready(QStringLiteral("ready-file"),
                                 QStringLiteral("Written with the listening addresses once up"),
                                 QStringLiteral("file"));
  const QCommandLineOption s3(QStringLiteral("s3-endpoint"),
                              QStringLiteral("s3rver's base URL, reached through the storage gate"),
                              QStringLiteral("url"));
  const QCommandLineOption ca(QStringLiteral("ca-file"),
                              QStringLiteral("CA that signed the object store's certificate"),
                              QStringLiteral("file"));
  const QCommandLineOption bucket(QStringLiteral("s3-bucket"), QStringLiteral("Bucket name"),
                                  QStringLiteral("name"), QStringLiteral("vellora-test"));
  const QCommandLineOption accessKey(QStringLiteral("s3-access-key"),
                                     QStringLiteral("Object storage access key"),
                                     QStringLiteral("key"), QStringLiteral("S3RVER"));
  const QCommandLineOption secretKey(QStringLiteral("s3-secret-key"),
                                     QStringLiteral("Object storage secret key"),
                                     QStringLiteral("key"), QStringLiteral("S3RVER"));
  parser.addOptions({cert, key, ready, s3, ca, bucket, accessKey, secretKey});
  // process() ends the program itself for --help and for an unknown option, so the code below sees
  // options that parsed.
  parser.process(app);
  // QCommandLineParser has no notion of a required option, so these two are checked by hand.
  if (!parser.isSet(cert) || !parser.isSet(key)) {
    std::fputs("fakecloud: faltam --cert e --key\n", stderr);
    return 2;
  }

  fakecloud::ServerOptions options;
  options.certFile = parser.value(cert);
  options.keyFile = parser.value(key);
  options.caFile = parser.value(ca);
  options.storageUpstream = QUrl(parser.value(s3));
  options.storage.bucket = parser.value(bucket);
  options.storage.accessKey = parser.value(accessKey);
  options.storage.secretKey = parser.value(secretKey);

  fakecloud::CloudServer server;
  QString error;
  if (!server.start(options, &error)) {
    std::fprintf(stderr, "fakecloud: não arrancou: %s\n", qPrintable(error));
    return 1;
  }
  // Comes after start(), because the addresses written below are asked from the started server and
  // the file tells a waiting script that it is up.
  if (parser.isSet(ready)) {
    // QSaveFile writes to a temporary file and renames it on commit(), so a script polling for the
    // name does not read half of the lines.
    QSaveFile file(parser.value(ready));
    if (!file.open(QIODevice::WriteOnly)) {
      std::fputs("fakecloud: não consegui escrever o ficheiro de prontidão\n", stderr);
      return 1;
    }
    QTextStream out(&file);
    out << "api=" << server.apiUrl() << '\n'
        << "control=" << server.controlUrl() << '\n'
        << "redirect_target=" << server.redirectTargetUrl() << '\n'
        << "storage=" << server.storage().endpoint.toString() << '\n';
    // The stream buffers its text; without the flush, commit() could put the file in place before
    // the lines reach it.
    out.flush();
    file.commit();
  }
  std::fprintf(stderr, "fakecloud: a escutar em %s (controlo %s)\n", qPrintable(server.apiUrl()),
               qPrintable(server.controlUrl()));
  // Socket events are handled from here on; a client that connects as soon as the ready file
  // appears waits until the loop runs.
  return app.exec();
}
