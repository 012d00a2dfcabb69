#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// A static HTTPS site on 127.0.0.1 for the download benchmark: the update server's real-life
// shape (nginx serving files), with certificates made for this run alone.
namespace tessovar::bench {

// A CA and a server certificate for IP 127.0.0.1 signed by it, made with the openssl program.
struct Certificates {
    std::filesystem::path ca;  // what clients verify against (--ca, curl --cacert)
    std::filesystem::path server_cert;
    std::filesystem::path server_key;
};

// Writes the certificates and keys into `folder` (which must exist).
Certificates make_certificates(const std::filesystem::path& folder);

// /usr/sbin/nginx serving `root` over HTTPS, in the foreground as our child, with its
// configuration, logs and temp files in `folder`. Ready once constructed; stopped by the
// destructor, and killed by the kernel should this process die first.
class HttpsSite {
public:
    HttpsSite(const std::filesystem::path& root, const Certificates& certificates,
              const std::filesystem::path& folder);
    ~HttpsSite();
    HttpsSite(const HttpsSite&) = delete;
    HttpsSite& operator=(const HttpsSite&) = delete;

    // "https://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    // What nginx logged so far, for failure messages.
    std::string log() const;

private:
    void write_config(const std::filesystem::path& root, const Certificates& certificates);
    bool launch_and_wait();
    void stop();

    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tessovar::bench
