/*
 * Builds a throwaway certificate authority and a server certificate signed by it, then listens on
 * a free loopback port. One background thread serves the accepted connections one at a time. It
 * peeks at each connection's first byte: a TLS handshake record gets an OpenSSL session from the
 * shared context, and anything else is read as plain HTTP. The request line's target is counted
 * per transport, looked up among the registered answers, and answered once with Connection: close.
 * Serve, Redirect and Requests share both maps with that thread under one mutex, and the
 * destructor ends the loop by shutting the listener down before joining.
 */
#include "tests/e2e/secure_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace lanzhou::testing {
namespace {

// Seconds in one day, the unit for validity windows given relative to now.
constexpr long kDay = 24 * 60 * 60;
// The first byte of a TLS connection: a handshake record.
constexpr unsigned char kHandshakeRecord = 0x16;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePointer = std::unique_ptr<X509, decltype(&X509_free)>;

// Turns a failed setup step into std::runtime_error carrying `what`, so the failure surfaces from
// the constructor or WriteAuthority.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS server: ") + what);
}

// Generates a fresh P-256 EC key on each call; the returned pointer owns it and frees it with
// EVP_PKEY_free.
Key NewKey() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Require(key != nullptr, "no key");
  return key;
}

// The fields of one certificate to make.
struct Request {
  // The subject name holds only this CN entry.
  const char* common_name;
  // Passed to X509_gmtime_adj as an offset from the current time, so negative values lie in the
  // past: -3600 makes the certificate valid from an hour ago.
  long valid_from;  // seconds from now
  // Offset of notAfter in the same units; kDay ends validity one day from now.
  long valid_to;
  std::vector<std::pair<int, const char*>> extensions;  // NID and value, in order
};

// Builds one X509v3 extension from config-style text such as "critical,CA:FALSE" and appends it at
// the end of the extension list. The context names issuer and subject so that "hash" and
// "keyid:always" can be computed from their keys, so the subject's public key must be set before
// this call.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  // A null result, from bad value syntax or an issuer key id that "always" cannot find, throws
  // instead of leaving the extension out.
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Require(extension != nullptr, "bad extension");
  // X509_add_ext stores its own copy, so the local extension is freed right after.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` with the fields of `request`, signed by `issuer_key`; issued by
// `issuer`, or by itself when `issuer` is null.
CertificatePointer Issue(EVP_PKEY* key, const Request& request, X509* issuer,
                         EVP_PKEY* issuer_key) {
  // A counter shared by every certificate issued in the process: the first server's authority gets
  // 1 and its certificate 2, and a second server gets 3 and 4.
  static int serial = 1;
  CertificatePointer certificate(X509_new(), &X509_free);
  X509* c = certificate.get();
  // Version value 2 means X.509 v3, the version that carries extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
  X509_gmtime_adj(X509_getm_notBefore(c), request.valid_from);
  X509_gmtime_adj(X509_getm_notAfter(c), request.valid_to);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(request.common_name), -1, -1,
                             0);
  // A self-signed certificate names its own subject as issuer.
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(c, key);
  // Extensions come after X509_set_pubkey so "hash" can hash the key; a self-signed certificate
  // acts as its own issuer for key identifier lookups.
  for (const auto& [nid, value] : request.extensions)
    AddExtension(c, issuer != nullptr ? issuer : c, nid, value);
  // Signing comes last, over every field set above; X509_sign returns the signature size, so zero
  // or less means failure.
  Require(X509_sign(c, issuer_key, EVP_sha256()) > 0, "cannot sign");
  return certificate;
}

Request ServerRequest(SecureTestServer::Certificate kind) {
  Request request{"127.0.0.1", -3600, kDay, {}};
  // The address is listed as an IP subject alternative name, next to the matching CN.
  const char* names = "IP:127.0.0.1";
  if (kind == SecureTestServer::Certificate::kOtherName) {
    request.common_name = "other.example";
    names = "DNS:other.example";
  } else if (kind == SecureTestServer::Certificate::kExpired) {
    request.valid_from = -2 * kDay;
    request.valid_to = -kDay;
  }
  request.extensions = {{NID_basic_constraints, "critical,CA:FALSE"},
                        {NID_key_usage, "critical,digitalSignature"},
                        {NID_ext_key_usage, "serverAuth"},
                        {NID_subject_alt_name, names},
                        {NID_subject_key_identifier, "hash"},
                        {NID_authority_key_identifier, "keyid:always"}};
  return request;
}

// Applies to both directions, so a client that goes silent holds the single serving thread for at
// most `seconds` per read or write.
void SetTimeouts(int socket, int seconds) {
  timeval timeout{seconds, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace

// Owns the authority key and certificate and the SSL_CTX for the server's lifetime;
// ServeConnection reads only the context, and WriteAuthority reads only the authority certificate.
struct SecureTestServer::Tls {
  Key authority_key = NewKey();
  CertificatePointer authority{nullptr, &X509_free};
  SSL_CTX* context = nullptr;

  // The authority must be issued first, self-signed with CA:TRUE and a subject key identifier,
  // because the server certificate names it as issuer and takes its key identifier. The server key
  // and certificate can stay local because SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey keep
  // their own references.
  explicit Tls(Certificate kind) {
    authority = Issue(authority_key.get(),
                      {"lanzhou test authority",
                       -3600,
                       kDay,
                       {{NID_basic_constraints, "critical,CA:TRUE"},
                        {NID_key_usage, "critical,keyCertSign,cRLSign"},
                        {NID_subject_key_identifier, "hash"}}},
                      nullptr, authority_key.get());
    Key key = NewKey();
    CertificatePointer own =
        Issue(key.get(), ServerRequest(kind), authority.get(), authority_key.get());
    context = SSL_CTX_new(TLS_server_method());
    Require(context != nullptr, "no context");
    Require(SSL_CTX_use_certificate(context, own.get()) == 1 &&
                SSL_CTX_use_PrivateKey(context, key.get()) == 1,
            "cannot use the certificate");
  }
  ~Tls() { SSL_CTX_free(context); }
};

// The TLS context is built in the initializer, so a certificate failure throws before any socket
// exists.
SecureTestServer::SecureTestServer(Certificate certificate)
    : tls_(std::make_unique<Tls>(certificate)) {
  // A client that goes away while the server writes must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back into
  // `address`. The chain stops at the first failing call, and any failure throws.
  Require(listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              listen(listener_, 16) == 0 &&
              getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "cannot listen");
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set, because AcceptLoop uses them.
  thread_ = std::thread(&SecureTestServer::AcceptLoop, this);
}

// stopping_ is set before the shutdown so the woken loop exits. The listener is closed only after
// the join because the thread uses the descriptor until then.
SecureTestServer::~SecureTestServer() {
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);  // wakes the waiting accept
  thread_.join();
  close(listener_);
}

// A later Serve or Redirect for the same target replaces the earlier answer.
void SecureTestServer::Serve(const std::string& target, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[target] = {200, body};
}

void SecureTestServer::Redirect(const std::string& target, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[target] = {302, location};
}

std::string SecureTestServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

// The file is freed before the write result is checked, so a failed write still releases it.
void SecureTestServer::WriteAuthority(const std::string& path) const {
  BIO* file = BIO_new_file(path.c_str(), "w");
  Require(file != nullptr, "cannot write the authority");
  bool written = PEM_write_bio_X509(file, tls_->authority.get()) == 1;
  BIO_free(file);
  Require(written, "cannot write the authority");
}

// operator[] inserts a zero count for a target never requested, so the result is 0 in that case.
int SecureTestServer::Requests(const std::string& target, bool secure) {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_[{target, secure}];
}

// A stalled client holds up the others until its socket timeouts expire. EINTR and ECONNABORTED
// retry; any other accept error, including the one after the destructor's shutdown, ends the loop.
void SecureTestServer::AcceptLoop() {
  while (!stopping_) {
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      ServeConnection(connection);
    } else if (errno != EINTR && errno != ECONNABORTED) {
      break;
    }
  }
}

void SecureTestServer::ServeConnection(int socket) {
  SetTimeouts(socket, 10);
  unsigned char first = 0;
  // MSG_PEEK leaves the byte in the socket for SSL_accept or the plain read. A client that sends
  // nothing before closing or timing out is treated as plain HTTP with an empty request.
  const bool secure = recv(socket, &first, 1, MSG_PEEK) == 1 && first == kHandshakeRecord;
  SSL* ssl = nullptr;
  if (secure) {
    ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) != 1) {  // the client refused the certificate, or spoke no TLS
      SSL_free(ssl);
      // Empties this thread's OpenSSL error queue so no error from the failed handshake lingers
      // into the next connection.
      ERR_clear_error();
      close(socket);
      return;
    }
  }
  std::string request;
  char buffer[4096];
  // Reads until the blank line ending the headers, or until at least 65536 bytes have arrived; any
  // body is left unread. Any failed read, timeout or client close ends the loop with what has
  // arrived.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    int n = secure ? SSL_read(ssl, buffer, sizeof buffer)
                   : static_cast<int>(recv(socket, buffer, sizeof buffer, 0));
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  const std::string response = Answer(request, secure);
  if (secure) {
    SSL_write(ssl, response.data(), static_cast<int>(response.size()));
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
  } else {
    // send may write less than asked, hence the loop; MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE.
    for (size_t sent = 0; sent < response.size();) {
      ssize_t n = send(socket, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
  }
  // Waits for the client to close first: closing with its data unread could reset the
  // connection before the client has read the answer.
  shutdown(socket, SHUT_WR);
  // Each drain read waits at most two seconds for the client's close before the socket is closed
  // anyway.
  SetTimeouts(socket, 2);
  while (recv(socket, buffer, sizeof buffer, 0) > 0) {
  }
  close(socket);
}

// The target is the text between the first two spaces: "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
// Without two spaces the target is empty; it is still counted and gets 404 unless "" was
// registered.
std::string SecureTestServer::Answer(const std::string& request, bool secure) {
  // Request line: "GET TARGET HTTP/1.x".
  size_t begin = request.find(' ');
  size_t end = begin == std::string::npos ? begin : request.find(' ', begin + 1);
  std::string target =
      end == std::string::npos ? std::string() : request.substr(begin + 1, end - begin - 1);
  int status = 404;
  std::string text = "missing";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the lookup, so unregistered targets are counted too.
    ++requests_[{target, secure}];
    auto it = answers_.find(target);
    if (it != answers_.end()) std::tie(status, text) = it->second;
  }
  // For a redirect the stored text is the Location value, and the body is empty.
  if (status == 302) {
    return "HTTP/1.1 302 Found\r\nLocation: " + text +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  // Any status but 200 and 302 is sent as 404; Content-Length is the body's byte size.
  return "HTTP/1.1 " + std::string(status == 200 ? "200 OK" : "404 Not Found") +
         "\r\nContent-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" +
         text;
}

}  // namespace lanzhou::testing
