#!/usr/bin/env python3
"""Signature V4 vectors for the storage read signing tests, computed by botocore.

Prints, for each case, the canonical request, the string to sign and the signature of the
header form and of the query form. The tests keep the printed values as constants; run this
again only when a case changes (python3-botocore from deps/debian-packages.txt).
"""
import datetime
from urllib.parse import quote

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

ACCESS = "AKIDEXAMPLE"
SECRET = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"
TOKEN = "IQoJb3JpZ2luX2VjE+session/token=="
REGION = "us-east-1"
NOW = datetime.datetime(2025, 3, 7, 9, 15, 2)

CASES = [
    ("https on 443", "https://storage.example.com:443", "/vellora-media/acc1/vellora/o/abc123"),
    ("http on 9000", "http://127.0.0.1:9000", "/vellora-media/acc1/vellora/t/a b\u00e9~_x.bin"),
]
LIFETIME = 1230


class Recording:
    def canonical_request(self, request):
        self.recorded_cr = super().canonical_request(request)
        return self.recorded_cr

    def string_to_sign(self, request, canonical_request):
        self.recorded_sts = super().string_to_sign(request, canonical_request)
        return self.recorded_sts

    def signature(self, string_to_sign, request):
        self.recorded_sig = super().signature(string_to_sign, request)
        return self.recorded_sig


class HeaderSigner(Recording, botocore.auth.S3SigV4Auth):
    pass


class QuerySigner(Recording, botocore.auth.S3SigV4QueryAuth):
    pass


class NoPayloadSigning:
    s3 = {"payload_signing_enabled": False}


def show(name, signer, request):
    signer.add_auth(request)
    print(f"== {name}")
    print("canonical request:", repr(signer.recorded_cr))
    print("string to sign:", repr(signer.recorded_sts))
    print("signature:", signer.recorded_sig)
    if "Authorization" in request.headers:
        print("authorization:", request.headers["Authorization"])
    else:
        print("url:", request.url)


def main():
    botocore.auth.get_current_datetime = lambda: NOW
    credentials = Credentials(ACCESS, SECRET, TOKEN)
    for name, origin, path in CASES:
        url = origin + quote(path, safe="/~")
        request = AWSRequest(method="GET", url=url)
        request.context["client_config"] = NoPayloadSigning()
        show(name + " / headers", HeaderSigner(credentials, "s3", REGION), request)
        request = AWSRequest(method="GET", url=url)
        show(name + " / query", QuerySigner(credentials, "s3", REGION, expires=LIFETIME), request)


if __name__ == "__main__":
    main()
