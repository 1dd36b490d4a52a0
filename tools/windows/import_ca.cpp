// luting-import-ca.exe < ca.pem: adds a PEM certificate to the local
// machine's root store, so that WinINet trusts what it signs. Meant for a
// Wine prefix made for the tests; it never runs on a real system.
#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main() {
  const std::string pem{std::istreambuf_iterator<char>(std::cin), {}};
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "no PEM certificate on standard input\n");
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       der.data(), &size, nullptr, nullptr);
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  const bool added =
      root && CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (root) CertCloseStore(root, 0);
  if (!added) std::fprintf(stderr, "could not add the certificate: error %lu\n", GetLastError());
  return added ? 0 : 1;
}
