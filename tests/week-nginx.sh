#!/bin/sh
# nginx for the week's walk, as a provider would serve listings:
#   week-nginx.sh start DIR ADDRESS SAMPLE REAL | stop DIR
# /xmltv/ serves SAMPLE/xmltv/ (the sample maker's folder), /real/ serves REAL
# (the same listings cut from one large file). The configuration, the pid
# file and the logs live in DIR. The access log has a line per request:
#   STATUS BYTES "REQUEST" "IF-MODIFIED-SINCE"
# What the server answers follows files the test makes in DIR: "html" makes
# every answer a 200 with a portal's HTML page, "missing-YYYY-MM-DD" a 404
# for each file of that day.
set -eu
case "$1" in
start)
    dir=$2 address=$3 sample=$4 real=$5
    mkdir -p "$dir"
    rm -f "$dir/html" "$dir"/missing-* "$dir/nginx.pid"
    # Started as root, nginx would hand its workers to "nobody", who may not
    # reach a checkout in a private folder (mktemp's are 0700).
    user=""
    [ "$(id -u)" -eq 0 ] && user="user root;"
    cat >"$dir/nginx.conf" <<CONF
$user
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
    log_format week '\$status \$body_bytes_sent "\$request" "\$http_if_modified_since"';
    access_log $dir/access.log week;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    map \$uri \$listing_day {
        "~_(?<day>[0-9]{4}-[0-9]{2}-[0-9]{2})\.xml\.gz\$" \$day;
        default none;
    }
    server {
        listen $address:80;
        location /xmltv/ {
            alias $sample/xmltv/;
            include $dir/listings.conf;
        }
        location = /portal.html {
            root $dir;
            default_type text/html;
        }
        location /real/ {
            alias $real/;
            include $dir/listings.conf;
        }
    }
}
CONF
    cat >"$dir/listings.conf" <<CONF
types { application/gzip gz; }
default_type application/octet-stream;
gzip off;
if (-f $dir/html) {
    rewrite ^ /portal.html last;
}
if (-f $dir/missing-\$listing_day) {
    return 404;
}
CONF
    printf '<html><head><title>Logga in</title></head><body>Logga in f\303\266r att surfa.</body></html>\n' \
        >"$dir/portal.html"
    nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf"
    i=0
    while [ ! -s "$dir/nginx.pid" ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && { echo "nginx did not start on $address" >&2; exit 1; }
        sleep 0.1
    done
    ;;
stop)
    dir=$2
    if [ -s "$dir/nginx.pid" ]; then
        pid=$(cat "$dir/nginx.pid")
        kill "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do
            i=$((i + 1))
            sleep 0.1
        done
    fi
    rm -f "$dir/nginx.pid"
    ;;
esac
