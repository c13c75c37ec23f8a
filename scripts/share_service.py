"""The demo's stand-in for the outside services the share screen talks to, served by scripts/demo-server.

    /twitter/...   a microblog's OAuth 1.0a sign-in and status updates
    /bitly/...     a link shortener
    /facebook/...  a social network's login page, method calls and post-to-stream dialog
    /share/posts   everything posted to either service so far, as JSON, oldest first

They speak the protocols the app's clients speak (src/services/social/MicroblogClient.h and
SocialNetworkClient.h), so a person can sign in and post from the demo app with no internet: any
non-empty user name with the password "demo" signs in. Requests are checked as the real services
would check them: the microblog verifies every request's HMAC-SHA1 signature, the social network
every method call's MD5 signature; anything wrong is refused with a plain reason.

The keys accepted are the demo bundle's (examples/demo/services.plist); KITEWING_SERVICE_<KEY> in
the environment overrides them, as it does the app's, so both sides agree.

Tokens and sessions are derived from the user name and a key of the server's own, so what the app
stored stays valid when the server is restarted. Python 3 standard library only.
"""

import base64
import hashlib
import hmac
import html
import http.cookies
import json
import os
import re
import secrets
import sys
import threading
import time
import traceback
import urllib.parse

PASSWORD = "demo"
SIGN_IN_HINT = 'Demo service: any user name, password "demo".'
# How far a request's oauth_timestamp may be from the server's clock, in seconds.
CLOCK_SKEW = 600
# A request token is good for this long.
REQUEST_TOKEN_LIFETIME = 600
MAXIMUM_BODY = 1 << 20
STATUS_LIMIT = 140

DEMO_KEYS = {
    "twitter_consumer_key": "kwdemo7Hq2Lx9Vb4Nc8Rt3",
    "twitter_consumer_secret": "kwdemoSecret0Qm5Zp1Wd6Yf2Gh8Jk4Ls9Xv3Bn7T",
    "bitly_login": "kwdemo",
    "bitly_api_key": "R_" + "0123456789abcdef0123456789abcdef",
    "facebook_api_key": "3f1c9a7e5b2d4680a1c3e5f7092b4d6e",
    "facebook_api_secret": "9d8c7b6a5f4e3d2c1b0a99887766554f",
}


def setting(key):
    """A key the service accepts: the environment's, as the app reads it, else the demo's."""
    name = "KITEWING_SERVICE_" + re.sub(r"[^A-Za-z0-9]", "_", key).upper()
    return os.environ.get(name) or DEMO_KEYS[key]


def encode(text):
    """RFC 3986 percent-encoding: everything but letters, digits and -._~."""
    return urllib.parse.quote(text, safe="~")


class Refused(Exception):
    """A request the service turns down: the status and the plain-text reason."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


class Reply:
    def __init__(self, status, body=b"", kind="text/plain; charset=utf-8", headers=()):
        self.status = status
        self.body = body.encode() if isinstance(body, str) else body
        self.kind = kind
        self.headers = list(headers)


def redirect(location, status=302, headers=()):
    # A header is ASCII: characters beyond it (and blanks) are sent percent-encoded, as a browser
    # would put them in the address bar; what is already encoded stays as it is.
    location = urllib.parse.quote(location, safe=":/?#[]@!$&'()*+,;=%~")
    return Reply(status, "", headers=[("Location", location)] + list(headers))


def with_query(address, fields):
    """The address with the fields added to its query."""
    return address + ("&" if "?" in address else "?") + urllib.parse.urlencode(fields, quote_via=urllib.parse.quote)


# --- pages ----------------------------------------------------------------------------------------

STYLE = """
body{margin:0;font-family:"Liberation Sans",Arial,sans-serif;font-size:16px;background:#f0f2f5;color:#1c1e21}
.page{max-width:320px;margin:0 auto}
.bar{color:#fff;font-weight:bold;font-size:18px;padding:10px 12px}
.content{padding:12px}
p{margin:0 0 10px 0;line-height:1.35}
label{display:block;font-size:14px;margin:8px 0 4px 0}
input[type=text],input[type=password],textarea{box-sizing:border-box;width:100%;font-size:16px;padding:8px;
  border:1px solid #bbb;border-radius:4px;font-family:inherit}
.buttons{margin-top:14px}
button,.link{display:block;box-sizing:border-box;width:100%;font-size:17px;padding:10px;margin:0 0 8px 0;
  border-radius:5px;border:1px solid #999;background:#fff;color:#1c1e21;text-align:center;text-decoration:none;
  font-family:inherit}
button.go{color:#fff;border-color:transparent}
.hint{font-size:13px;color:#555;background:#fff8d8;border:1px solid #e5d58a;border-radius:4px;padding:6px 8px}
.error{font-size:14px;color:#a00000;background:#ffe8e8;border:1px solid #e0a0a0;border-radius:4px;padding:6px 8px}
.card{background:#fff;border:1px solid #ccc;border-radius:4px;padding:8px;margin:0 0 10px 0;overflow:hidden}
.card img{float:left;width:90px;height:60px;object-fit:cover;margin:0 8px 4px 0;background:#ddd}
.card .name{font-weight:bold;font-size:15px;margin-bottom:4px;word-wrap:break-word}
.card .name a{color:#385898;text-decoration:none}
.card .description{font-size:13px;color:#555;word-wrap:break-word}
.who{font-size:14px;color:#555}
"""


def page(title, colour, body):
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>%s</title><style>%s.bar{background:%s}button.go{background:%s}</style></head>\n"
            "<body><div class=\"page\"><div class=\"bar\">%s</div><div class=\"content\">\n%s\n</div></div></body></html>\n"
            % (html.escape(title), STYLE, colour, colour, html.escape(title), body))


def hidden(fields):
    return "".join('<input type="hidden" name="%s" value="%s">' % (html.escape(k), html.escape(v))
                   for k, v in fields.items())


def sign_in_fields(error):
    """The user name and password fields of a sign-in form, with the demo's hint."""
    return ('<p class="hint">%s</p>%s'
            '<label for="username">User name</label>'
            '<input type="text" id="username" name="username" autocapitalize="none" autocorrect="off">'
            '<label for="password">Password</label>'
            '<input type="password" id="password" name="password">'
            % (html.escape(SIGN_IN_HINT), '<p class="error">%s</p>' % html.escape(error) if error else ""))


def signed_in_name(username, password):
    """The user name a sign-in form's fields sign in as, or raises with what is wrong."""
    username = " ".join(username.split())
    if not username:
        raise ValueError("Enter a user name.")
    if len(username) > 64:
        raise ValueError("That user name is too long.")
    if password != PASSWORD:
        raise ValueError('Wrong password: the demo service\'s password is "demo".')
    return username


# --- the service ----------------------------------------------------------------------------------

class ShareService:
    """The three services' state, shared by the server's request threads."""

    prefixes = ("/twitter/", "/bitly/", "/facebook/", "/share/")

    def __init__(self, address, log=False):
        self.address = address  # this server's own base address
        self.log_calls = log
        self.lock = threading.Lock()
        # Tokens are signed with this, so they survive a restart of the server.
        self.key = hashlib.sha256(("kitewing demo share service:" + setting("twitter_consumer_secret")
                                   + setting("facebook_api_secret")).encode()).digest()
        self.request_tokens = {}  # token -> {secret, callback, consumer, issued, user, verifier, denied}
        self.nonces = {}  # (consumer, nonce, timestamp) -> time seen
        self.cookies = {}  # cookie value -> user name, for both services' sign-in pages
        self.short = {}  # hash -> long address
        self.users = {}  # social network uid -> user name
        self.posts = []
        self.next_status = 1
        self.next_post = 1

    def owns(self, path):
        return path.startswith(self.prefixes)

    def log(self, text):
        if self.log_calls:
            sys.stderr.write("share-service: %s\n" % text)

    # The request handler of scripts/demo-server calls this for every path under the prefixes.
    def serve(self, handler):
        address = urllib.parse.urlsplit(handler.path)
        path, query = address.path, urllib.parse.parse_qsl(address.query, keep_blank_values=True)
        length = handler.headers.get("Content-Length")
        body = b""
        try:
            length = int(length) if length else 0
            if length < 0:
                raise ValueError
        except ValueError:
            return self.send(handler, Reply(400, "bad Content-Length\n"))
        if length > MAXIMUM_BODY:
            handler.close_connection = True
            return self.send(handler, Reply(413, "the request body is too large\n"))
        if length:
            body = handler.rfile.read(length)
        form = []
        if body and handler.headers.get("Content-Type", "").split(";")[0].strip().lower() == "application/x-www-form-urlencoded":
            try:
                form = urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True, strict_parsing=False)
            except UnicodeDecodeError:
                return self.send(handler, Reply(400, "the form is not UTF-8\n"))
        request = Request(handler, path, query, form)
        try:
            reply = self.route(request)
        except Refused as refusal:
            self.log("%s %s refused (%d): %s" % (handler.command, path, refusal.status, refusal.reason))
            reply = Reply(refusal.status, refusal.reason + "\n")
        except Exception:  # a fault of this script: said, not hidden in a dropped connection
            sys.stderr.write("share-service: %s %s failed:\n%s" % (handler.command, path, traceback.format_exc()))
            reply = Reply(500, "the demo share service failed on this request (see its standard error)\n")
        self.send(handler, reply)

    def send(self, handler, reply):
        handler.send_response(reply.status)
        handler.send_header("Content-Type", reply.kind)
        handler.send_header("Cache-Control", "no-store")
        for name, value in reply.headers:
            handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(reply.body)))
        handler.end_headers()
        if handler.command != "HEAD":
            handler.wfile.write(reply.body)

    def route(self, request):
        routes = {
            ("POST", "/twitter/oauth/request_token"): self.twitter_request_token,
            ("GET", "/twitter/oauth/authorize"): self.twitter_authorize_page,
            ("POST", "/twitter/oauth/authorize"): self.twitter_authorize,
            ("POST", "/twitter/oauth/access_token"): self.twitter_access_token,
            ("POST", "/twitter/1/statuses/update.xml"): self.twitter_update,
            ("GET", "/bitly/shorten"): self.bitly_shorten,
            ("GET", "/facebook/login.php"): self.facebook_login_page,
            ("POST", "/facebook/login.php"): self.facebook_login,
            ("POST", "/facebook/restserver.php"): self.facebook_rest,
            ("GET", "/facebook/connect/prompt_feed.php"): self.facebook_feed_page,
            ("POST", "/facebook/connect/prompt_feed.php"): self.facebook_publish,
            ("GET", "/share/posts"): self.all_posts,
        }
        method = "GET" if request.method == "HEAD" else request.method
        found = routes.get((method, request.path))
        if found:
            return found(request)
        if method == "GET" and request.path.startswith("/bitly/s/"):
            return self.bitly_follow(request)
        if any(known == request.path for _, known in routes):
            raise Refused(405, "%s is not served at %s" % (request.method, request.path))
        raise Refused(404, "nothing at %s" % request.path)

    def all_posts(self, request):
        with self.lock:
            posts = list(self.posts)
        return Reply(200, json.dumps(posts, indent=1, ensure_ascii=False) + "\n", "application/json; charset=utf-8")

    def record(self, post):
        with self.lock:
            self.posts.append(post)
        self.log("posted to %s by %s: %s" % (post["service"], post["user"], post.get("text", post.get("message"))))

    # --- signed names -----------------------------------------------------------------------------

    def mac(self, *parts):
        return hmac.new(self.key, "\n".join(parts).encode(), hashlib.sha256).hexdigest()

    def issue(self, kind, name):
        """A token naming a user, and its secret: both derived, so nothing needs to be remembered."""
        token = "%s-%s-%s" % (kind, name.encode().hex(), self.mac(kind, name)[:24])
        return token, self.mac("secret", token)[:40]

    def holder(self, kind, token):
        """The user a derived token was issued to, or None."""
        parts = token.split("-")
        if len(parts) != 3 or parts[0] != kind:
            return None
        try:
            name = bytes.fromhex(parts[1]).decode()
        except ValueError:
            return None
        return name if hmac.compare_digest(parts[2].encode(), self.mac(kind, name)[:24].encode()) else None

    @staticmethod
    def user_id(name):
        return int(hashlib.md5(name.casefold().encode()).hexdigest()[:8], 16) % 900000000 + 100000000

    def cookie_user(self, request, cookie):
        value = request.cookie(cookie)
        with self.lock:
            return self.cookies.get(value) if value else None

    def new_cookie(self, name, cookie, path):
        value = secrets.token_hex(16)
        with self.lock:
            self.cookies[value] = name
        return ("Set-Cookie", "%s=%s; Path=%s; HttpOnly" % (cookie, value, path))

    # --- the microblog: OAuth 1.0a ----------------------------------------------------------------

    def verify_oauth(self, request, token_secret_for):
        """Checks the request's Authorization header and signature. token_secret_for(token) gives
        the secret of the token the request names (raises Refused when the token is not good for
        this call). Returns the OAuth parameters."""
        header = request.header("Authorization")
        if not header.startswith("OAuth "):
            raise Refused(401, "no OAuth Authorization header")
        oauth = {}
        for name, value in re.findall(r'([A-Za-z0-9_]+)\s*=\s*"([^"]*)"', header[len("OAuth "):]):
            name, value = urllib.parse.unquote(name), urllib.parse.unquote(value)
            if name in oauth:
                raise Refused(401, "%s appears twice in the Authorization header" % name)
            oauth[name] = value
        for required in ("oauth_consumer_key", "oauth_signature_method", "oauth_signature", "oauth_timestamp", "oauth_nonce"):
            if not oauth.get(required):
                raise Refused(401, "%s is missing" % required)
        if oauth["oauth_signature_method"] != "HMAC-SHA1":
            raise Refused(401, "unsupported signature method %s" % oauth["oauth_signature_method"])
        if oauth.get("oauth_version", "1.0") != "1.0":
            raise Refused(401, "unsupported OAuth version %s" % oauth["oauth_version"])
        consumer = oauth["oauth_consumer_key"]
        if not hmac.compare_digest(consumer.encode(), setting("twitter_consumer_key").encode()):
            raise Refused(401, "unknown consumer key")
        if not oauth["oauth_timestamp"].isdigit():
            raise Refused(401, "oauth_timestamp is not a number")
        timestamp = int(oauth["oauth_timestamp"])
        now = time.time()
        if abs(now - timestamp) > CLOCK_SKEW:
            raise Refused(401, "oauth_timestamp is more than %d seconds from the server's clock" % CLOCK_SKEW)
        token_secret = token_secret_for(oauth.get("oauth_token", ""))

        # The signature base string: the method, the address without query, and every parameter
        # (the header's but the signature and realm, the query's, the form's), each name and value
        # encoded, sorted, joined.
        params = [(k, v) for k, v in oauth.items() if k not in ("oauth_signature", "realm")]
        params += request.query + request.form
        normalised = "&".join("%s=%s" % pair for pair in sorted((encode(k), encode(v)) for k, v in params))
        base = "&".join((request.method.upper(), encode(request.base_url()), encode(normalised)))
        key = encode(setting("twitter_consumer_secret")) + "&" + encode(token_secret)
        expected = base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()
        if not hmac.compare_digest(expected.encode(), oauth["oauth_signature"].encode()):
            self.log("signature base string: %s" % base)
            raise Refused(401, "invalid signature")

        seen = (consumer, oauth["oauth_nonce"], timestamp)
        with self.lock:
            for old in [n for n, at in self.nonces.items() if now - at > 2 * CLOCK_SKEW]:
                del self.nonces[old]
            if seen in self.nonces:
                raise Refused(401, "oauth_nonce already used")
            self.nonces[seen] = now
        return oauth

    def twitter_request_token(self, request):
        def no_token(token):
            if token:
                raise Refused(401, "a request-token request carries no token")
            return ""

        oauth = self.verify_oauth(request, no_token)
        callback = oauth.get("oauth_callback", "")
        if not callback:
            raise Refused(401, "oauth_callback is missing")
        token, secret = secrets.token_hex(12), secrets.token_hex(20)
        with self.lock:
            now = time.time()
            for old in [t for t, r in self.request_tokens.items() if now - r["issued"] > REQUEST_TOKEN_LIFETIME]:
                del self.request_tokens[old]
            self.request_tokens[token] = {"secret": secret, "callback": callback, "issued": now,
                                          "user": None, "verifier": None, "denied": False}
        self.log("twitter: request token %s" % token)
        return Reply(200, urllib.parse.urlencode({"oauth_token": token, "oauth_token_secret": secret,
                                                  "oauth_callback_confirmed": "true"}),
                     "application/x-www-form-urlencoded")

    def pending_token(self, token):
        with self.lock:
            found = self.request_tokens.get(token)
            if found and time.time() - found["issued"] > REQUEST_TOKEN_LIFETIME:
                del self.request_tokens[token]
                found = None
            return dict(found) if found else None

    def twitter_authorize_page(self, request, error=""):
        token = request.value("oauth_token")
        pending = self.pending_token(token)
        if not pending or pending["user"] or pending["denied"]:
            raise Refused(401, "unknown, used or expired request token")
        user = self.cookie_user(request, "twitter_session")
        fields = hidden({"oauth_token": token})
        if user:
            who = '<p class="who">Signed in as <b>%s</b>.</p>' % html.escape(user)
        else:
            who = sign_in_fields(error)
        body = ('<p><b>Kitewing Demo</b> would like to use your account: read your posts and post for you.</p>'
                '<form method="post" action="authorize">%s%s<div class="buttons">'
                '<button class="go" type="submit" name="action" value="authorize">Authorize app</button>'
                '<button type="submit" name="action" value="deny">Deny</button></div></form>'
                % (fields, who))
        return Reply(200, page("Twitter demo service", "#1d9bf0", body), "text/html; charset=utf-8")

    def twitter_authorize(self, request):
        token = request.value("oauth_token")
        pending = self.pending_token(token)
        if not pending or pending["user"] or pending["denied"]:
            raise Refused(401, "unknown, used or expired request token")
        headers = []
        if request.value("action") == "deny":
            with self.lock:
                self.request_tokens.get(token, {})["denied"] = True
            self.log("twitter: %s denied" % token)
            return redirect(with_query(pending["callback"], {"denied": token}))
        user = self.cookie_user(request, "twitter_session")
        if not user:
            try:
                user = signed_in_name(request.value("username"), request.value("password"))
            except ValueError as problem:
                return self.twitter_authorize_page(request, str(problem))
            headers.append(self.new_cookie(user, "twitter_session", "/twitter/oauth"))
        verifier = secrets.token_hex(10)
        with self.lock:
            self.request_tokens.get(token, {}).update(user=user, verifier=verifier)
        self.log("twitter: %s authorised by %s" % (token, user))
        return redirect(with_query(pending["callback"], {"oauth_token": token, "oauth_verifier": verifier}), headers=headers)

    def twitter_access_token(self, request):
        def request_token(token):
            pending = self.pending_token(token)
            if not pending:
                raise Refused(401, "unknown, used or expired request token")
            if not pending["user"]:
                raise Refused(401, "the request token has not been authorised")
            return pending["secret"]

        oauth = self.verify_oauth(request, request_token)
        token = oauth["oauth_token"]
        with self.lock:
            pending = self.request_tokens.get(token)
            verifier = oauth.get("oauth_verifier") or request.value("oauth_verifier")
            if not pending or not hmac.compare_digest(verifier.encode(), (pending["verifier"] or "-").encode()):
                raise Refused(401, "wrong oauth_verifier")
            del self.request_tokens[token]  # a request token is exchanged once
        user = pending["user"]
        screen_name = re.sub(r"[^A-Za-z0-9_]", "_", user)[:15]
        access, secret = self.issue("tw", screen_name)
        self.log("twitter: access token for %s" % screen_name)
        return Reply(200, urllib.parse.urlencode({"oauth_token": access, "oauth_token_secret": secret,
                                                  "user_id": str(self.user_id(screen_name)), "screen_name": screen_name}),
                     "application/x-www-form-urlencoded")

    def twitter_update(self, request):
        def access_token(token):
            if not self.holder("tw", token):
                raise Refused(401, "unknown access token")
            return self.issue("tw", self.holder("tw", token))[1]

        oauth = self.verify_oauth(request, access_token)
        screen_name = self.holder("tw", oauth["oauth_token"])
        statuses = [v for k, v in request.form if k == "status"]
        if len(statuses) != 1 or not statuses[0].strip():
            raise Refused(403, "a status update needs one non-empty status")
        status = statuses[0]
        if len(status) > STATUS_LIMIT:
            raise Refused(403, "Status is over %d characters." % STATUS_LIMIT)
        with self.lock:
            number = self.next_status
            self.next_status += 1
        created = time.strftime("%a %b %d %H:%M:%S +0000 %Y", time.gmtime())
        self.record({"service": "twitter", "id": number, "user": screen_name, "text": status, "created_at": created})
        xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<status>\n  <created_at>%s</created_at>\n  <id>%d</id>\n'
               '  <text>%s</text>\n  <source>Kitewing Demo</source>\n  <truncated>false</truncated>\n'
               '  <user>\n    <id>%d</id>\n    <screen_name>%s</screen_name>\n  </user>\n</status>\n'
               % (created, number, html.escape(status, quote=False), self.user_id(screen_name), screen_name))
        return Reply(200, xml, "application/xml; charset=utf-8")

    # --- the link shortener -----------------------------------------------------------------------

    def bitly_shorten(self, request):
        def error(code, message):
            return Reply(200, '<?xml version="1.0" encoding="UTF-8"?>\n<bitly><errorCode>%d</errorCode>'
                         '<errorMessage>%s</errorMessage><statusCode>ERROR</statusCode></bitly>\n'
                         % (code, html.escape(message)), "text/xml; charset=utf-8")

        login, key = request.value("login"), request.value("apiKey")
        if not (hmac.compare_digest(login.encode(), setting("bitly_login").encode())
                and hmac.compare_digest(key.encode(), setting("bitly_api_key").encode())):
            self.log("bitly: wrong login or key")
            return error(203, "You must be authenticated to access shorten")
        if request.value("version") != "2.0.1":
            return error(500, "version 2.0.1 is the one served here")
        if request.value("format", "xml") != "xml":
            return error(500, "format=xml is the one served here")
        long_url = request.value("longUrl")
        if urllib.parse.urlsplit(long_url).scheme.lower() not in ("http", "https") or len(long_url) > 2048:
            return error(1206, "URL you tried to shorten was invalid.")
        digest = int(hashlib.md5(long_url.encode()).hexdigest(), 16)
        alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
        short = ""
        for _ in range(6):
            digest, digit = divmod(digest, len(alphabet))
            short += alphabet[digit]
        with self.lock:
            self.short[short] = long_url
        self.log("bitly: %s -> %s" % (long_url, short))
        cdata = "<![CDATA[" + long_url.replace("]]>", "]]]]><![CDATA[>") + "]]>"
        xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<bitly><errorCode>0</errorCode><errorMessage></errorMessage>'
               '<results><nodeKeyVal><userHash>%s</userHash><shortKeywordUrl></shortKeywordUrl><hash>%s</hash>'
               '<nodeKey>%s</nodeKey><shortUrl>%s/bitly/s/%s</shortUrl></nodeKeyVal></results>'
               '<statusCode>OK</statusCode></bitly>\n' % (short, short, cdata, self.address, short))
        return Reply(200, xml, "text/xml; charset=utf-8")

    def bitly_follow(self, request):
        with self.lock:
            long_url = self.short.get(request.path[len("/bitly/s/"):])
        if not long_url:
            raise Refused(404, "no such short link")
        return redirect(long_url, 301)

    # --- the social network -----------------------------------------------------------------------

    def facebook_login_page(self, request, error=""):
        if request.value("api_key") != setting("facebook_api_key"):
            raise Refused(401, "unknown api_key")
        user = self.cookie_user(request, "facebook_session")
        fields = hidden({"api_key": request.value("api_key"), "next": self.app_address(request.value("next"), "fbconnect://success"),
                         "cancel_url": self.app_address(request.value("cancel_url"), "fbconnect://cancel")})
        if user:
            who, go = '<p class="who">Logged in as <b>%s</b>.</p>' % html.escape(user), "Continue as %s" % user
        else:
            who, go = sign_in_fields(error), "Log in"
        body = ('<p>Log in to use your account with <b>Kitewing Demo</b>.</p>'
                '<form method="post" action="login.php">%s%s<div class="buttons">'
                '<button class="go" type="submit">%s</button></div></form>'
                '<a class="link" href="%s">Cancel</a>'
                % (fields, who, html.escape(go), html.escape(self.app_address(request.value("cancel_url"), "fbconnect://cancel"))))
        return Reply(200, page("Facebook demo service", "#3b5998", body), "text/html; charset=utf-8")

    @staticmethod
    def app_address(given, default):
        """Where a page may send the browser when done: only back into the app."""
        return given if given.startswith("fbconnect://") else default

    def facebook_login(self, request):
        if request.value("api_key") != setting("facebook_api_key"):
            raise Refused(401, "unknown api_key")
        headers = []
        user = self.cookie_user(request, "facebook_session")
        if not user:
            try:
                user = signed_in_name(request.value("username"), request.value("password"))
            except ValueError as problem:
                return self.facebook_login_page(request, str(problem))
            headers.append(self.new_cookie(user, "facebook_session", "/facebook"))
        session_key, secret = self.issue("fb", user)
        uid = self.user_id(user)
        with self.lock:
            self.users[uid] = user
        session = json.dumps({"session_key": session_key, "uid": uid, "secret": secret, "expires": 0})
        self.log("facebook: %s logged in (uid %d)" % (user, uid))
        return redirect(with_query(self.app_address(request.value("next"), "fbconnect://success"), {"session": session}),
                        headers=headers)

    def facebook_user(self, session_key):
        user = self.holder("fb", session_key)
        if user:
            with self.lock:
                self.users[self.user_id(user)] = user
        return user

    def facebook_rest(self, request):
        def error(code, message):
            self.log("facebook: method call refused: %s" % message)
            return Reply(200, json.dumps({"error_code": code, "error_msg": message,
                                          "request_args": [{"key": k, "value": v} for k, v in request.form]}),
                         "application/json; charset=utf-8")

        fields = {}
        for name, value in request.form:
            if name in fields:
                return error(100, "%s appears twice" % name)
            fields[name] = value
        if fields.get("api_key") != setting("facebook_api_key"):
            return error(101, "Invalid API key")
        user = self.facebook_user(fields.get("session_key", ""))
        if fields.get("ss") == "1":
            if not user:
                return error(102, "Session key invalid or no longer valid")
            secret = self.issue("fb", user)[1]
        else:
            secret = setting("facebook_api_secret")
        signed = "".join("%s=%s" % (k, fields[k]) for k in sorted(fields) if k != "sig") + secret
        expected = hashlib.md5(signed.encode()).hexdigest()
        if not hmac.compare_digest(expected.encode(), fields.get("sig", "").lower().encode()):
            return error(104, "Incorrect signature")
        if fields.get("method") != "facebook.fql.query":
            return error(3, "Unknown method")
        if not user:
            return error(102, "Session key invalid or no longer valid")
        found = re.fullmatch(r"\s*SELECT\s+first_name\s+FROM\s+user\s+WHERE\s+uid\s*=\s*(\d+)\s*",
                             fields.get("query", ""), re.IGNORECASE)
        if not found:
            return error(601, "Parser error: only SELECT first_name FROM user WHERE uid = N is answered here")
        with self.lock:
            name = self.users.get(int(found.group(1)))
        result = [{"first_name": name[:1].upper() + name[1:]}] if name else []
        self.log("facebook: user query for %s -> %s" % (found.group(1), result))
        return Reply(200, json.dumps(result), "application/json; charset=utf-8")

    def feed_session(self, request):
        if request.value("api_key") != setting("facebook_api_key"):
            raise Refused(401, "unknown api_key")
        user = self.facebook_user(request.value("session_key"))
        if not user:
            raise Refused(401, "session key invalid or no longer valid")
        return user

    def facebook_feed_page(self, request):
        user = self.feed_session(request)
        try:
            attachment = json.loads(request.value("attachment") or "{}")
            if not isinstance(attachment, dict):
                raise ValueError
        except ValueError:
            raise Refused(400, "the attachment is not a JSON object")

        def text(name):
            value = attachment.get(name)
            return value if isinstance(value, str) else ""

        def web(address):
            return address if urllib.parse.urlsplit(address).scheme.lower() in ("http", "https") else ""

        image = ""
        for media in attachment.get("media") or []:
            if isinstance(media, dict) and media.get("type") == "image" and isinstance(media.get("src"), str) and web(media["src"]):
                image = '<img src="%s" alt="">' % html.escape(media["src"])
                break
        name = html.escape(text("name") or text("href"))
        if web(text("href")):
            name = '<a href="%s">%s</a>' % (html.escape(text("href")), name)
        card = '<div class="card">%s<div class="name">%s</div><div class="description">%s</div></div>' % (
            image, name, html.escape(text("description")))
        fields = hidden({"api_key": request.value("api_key"), "session_key": request.value("session_key"),
                         "attachment": request.value("attachment"),
                         "next": self.app_address(request.value("next"), "fbconnect://success"),
                         "cancel_url": self.app_address(request.value("cancel_url"), "fbconnect://cancel")})
        body = ('<p class="who">Posting as <b>%s</b></p>'
                '<form method="post" action="prompt_feed.php">%s'
                '<label for="message">%s</label><textarea id="message" name="message" rows="3">%s</textarea>'
                '<p></p>%s<div class="buttons">'
                '<button class="go" type="submit" name="action" value="publish">Publish</button>'
                '<button type="submit" name="action" value="skip">Skip</button></div></form>'
                % (html.escape(user), fields, html.escape(request.value("user_message_prompt") or "Say something about this..."),
                   html.escape(request.value("message")), card))
        return Reply(200, page("Publish Story", "#3b5998", body), "text/html; charset=utf-8")

    def facebook_publish(self, request):
        user = self.feed_session(request)
        if request.value("action") != "publish":
            self.log("facebook: %s skipped the story" % user)
            return redirect(self.app_address(request.value("cancel_url"), "fbconnect://cancel"))
        try:
            attachment = json.loads(request.value("attachment") or "{}")
        except ValueError:
            raise Refused(400, "the attachment is not JSON")
        with self.lock:
            number = self.next_post
            self.next_post += 1
        post_id = "%d_%d" % (self.user_id(user), number)
        self.record({"service": "facebook", "id": post_id, "user": user, "uid": self.user_id(user),
                     "message": request.value("message"), "attachment": attachment})
        return redirect(with_query(self.app_address(request.value("next"), "fbconnect://success"), {"post_id": post_id}))


class Request:
    """What a handler needs of one request: its path, query and form fields, headers and cookies."""

    def __init__(self, handler, path, query, form):
        self.handler = handler
        self.method = handler.command
        self.path = path
        self.query = query
        self.form = form

    def header(self, name):
        return self.handler.headers.get(name, "")

    def value(self, name, default=""):
        """A field of the form, else of the query."""
        for key, value in self.form + self.query:
            if key == name:
                return value
        return default

    def cookie(self, name):
        jar = http.cookies.SimpleCookie()
        try:
            jar.load(self.header("Cookie"))
        except http.cookies.CookieError:
            return None
        return jar[name].value if name in jar else None

    def base_url(self):
        """The request's address without query, as OAuth signs it: scheme and host in lower case,
        the default port left out."""
        host = self.header("Host").lower() or "%s:%d" % self.handler.server.server_address[:2]
        if host.endswith(":80"):
            host = host[:-3]
        return "http://" + host + self.path
