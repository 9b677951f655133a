# The shared script helpers, loaded straight from scripts/lib/ and tested
# where a web server would only get in the way.
use strict;
use warnings;
use lib 't/lib';
use Test::More;
use File::Temp qw(tempdir);
use POSIX      ();
use File::Path ();
use PQBench;

PQBench::load_lib(qw(base html form store guard logins mail password owner_code admin check));

our ( $SiteName, $HomePageUrl, $BannerPath, $BgColor, $FgColor, $FontFamily );
our ( $LinkColor, $LinkHoverColor, $Align, $FontSize, $TableBorder );

my $tmp = tempdir( CLEANUP => 1 );

# The failure object pq_fail throws, or undef when the code did not fail.
sub failure_of {
    my ($code) = @_;
    my $ok = eval { $code->(); 1 };
    return    if $ok;
    return $@ if ref $@ eq 'HASH';
    return { pq_status => 'died', pq_message => "$@" };
}

# STDOUT of $code as bytes (and, in list context, its STDERR).
sub output_of {
    my ($code) = @_;
    my ( $out, $err ) = ( q{}, q{} );
    {
        local *STDOUT;
        local *STDERR;
        open STDOUT, '>', \$out or die "capture: $!";
        open STDERR, '>', \$err or die "capture: $!";
        $code->();
        close STDOUT;
        close STDERR;
    }
    return wantarray ? ( $out, $err ) : $out;
}

subtest 'urlencoded parser: decoding' => sub {
    my ( $f, $why ) = pq_parse_urlencoded('a=1&b=x+y&c=%2B%26%3D&d=%C3%A9t%C3%A9&e&f=&a=second');
    is $why, q{}, 'accepted';
    is_deeply $f, { a => '1', b => 'x y', c => '+&=', d => "\x{e9}t\x{e9}", e => q{}, f => q{} },
        'plus, percent codes, UTF-8, empty values; a repeated name keeps its first value';
    ($f) = pq_parse_urlencoded(q{});
    is_deeply $f, {}, 'empty input gives no fields';
};

subtest 'urlencoded parser: refusals and limits' => sub {
    my @cases = (
        [ 'bad percent code',       'a=%G1',           {}, qr/not correctly encoded/ ],
        [ 'truncated percent code', 'a=%C',            {}, qr/not correctly encoded/ ],
        [ 'invalid UTF-8',          'a=%C3%28',        {}, qr/UTF-8/ ],
        [ 'overlong UTF-8',         'a=%C0%AF',        {}, qr/UTF-8/ ],
        [ 'UTF-16 surrogate',       'a=%ED%A0%80',     {}, qr/UTF-8/ ],
        [ 'raw invalid byte',       "a=\xff",          {}, qr/UTF-8/ ],
        [ 'NUL in a value',         'a=x%00y',         {}, qr/NUL/ ],
        [ 'NUL in a name',          '%00=1',           {}, qr/NUL/ ],
        [ 'too many fields',        'a=1&b=2&c=3&d=4', { max_fields => 3 }, qr/too many fields/ ],
        [ 'field over the limit',   'a=123456',        { max_field_length => 5 }, qr/too long/ ],
        [ 'name over 100 characters', ( 'n' x 101 ) . '=1', {}, qr/name is too long/ ],
    );
    for my $case (@cases) {
        my ( $label, $data, $limits, $want ) = @{$case};
        my ( $f, $why ) = pq_parse_urlencoded( $data, %{$limits} );
        ok !defined $f, "$label: refused";
        like $why, $want, "$label: reason";
    }
    my ($f) = pq_parse_urlencoded( 'a=1&b=2&c=3', max_fields => 3 );
    is scalar keys %{$f}, 3, 'exactly max_fields fields pass';
    ($f) = pq_parse_urlencoded( 'a=' . ( '%C3%A9' x 5 ), max_field_length => 5 );
    is $f->{a}, "\x{e9}" x 5, 'the length limit counts characters, not bytes';
};

subtest 'reading the request' => sub {
    my $read = sub {
        my ( $env, $body ) = @_;
        local %ENV = ( %ENV, %{$env} );
        local *STDIN;
        open STDIN, '<', \$body or die "stdin: $!";
        my $fields;
        my $fail = failure_of( sub { $fields = pq_read_form( max_body => 100 ) } );
        return $fail || $fields;
    };
    my %post = ( REQUEST_METHOD => 'POST', CONTENT_TYPE => 'application/x-www-form-urlencoded' );
    is_deeply $read->( { %post, CONTENT_LENGTH => 7 }, 'a=1&b=2' ), { a => 1, b => 2 },
        'POST body read';
    is_deeply $read->(
        {   %post,
            CONTENT_TYPE   => 'application/x-www-form-urlencoded; charset=UTF-8',
            CONTENT_LENGTH => 3
        },
        'a=1'
        ),
        { a => 1 }, 'content type with parameters';
    is $read->( { %post, CONTENT_LENGTH => 101 }, 'a=' . ( 'x' x 99 ) )->{pq_status}, 413,
        'a body over max_body is 413';
    is $read->( { %post, CONTENT_TYPE => 'multipart/form-data', CONTENT_LENGTH => 3 }, 'a=1' )
        ->{pq_status},
        400, 'another content type is 400';
    is $read->( { %post, CONTENT_LENGTH => 10 }, 'a=1' )->{pq_status}, 400,
        'a body shorter than announced is 400';
    is $read->( { %post, CONTENT_LENGTH => 'x' }, 'a=1' )->{pq_status}, 400,
        'a bad content length is 400';
    is $read->( { REQUEST_METHOD => 'PUT' }, q{} )->{pq_status}, 405, 'other methods are 405';
    is_deeply $read->( { REQUEST_METHOD => 'GET', QUERY_STRING => 'q=%C3%A9' }, 'ignored=1' ),
        { q => "\x{e9}" },
        'GET reads the query string only';
    is $read->( { %post, CONTENT_LENGTH => 4 }, 'a=%1' )->{pq_status}, 400, 'a refused body is 400';
};

subtest 'HTML escaping and style checks' => sub {
    is pq_html(q{<a href="x" onclick='y'>&amp;</a>}),
        '&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;',
        'all five characters';
    is pq_html(undef), q{}, 'undef gives an empty text';
    my @cases = (
        [ \&pq_css_color,  '#A0b',                             '#A0b' ],
        [ \&pq_css_color,  '#0000A0',                          '#0000A0' ],
        [ \&pq_css_color,  'rgba(0, 0, 0, 0.5)',               'rgba(0, 0, 0, 0.5)' ],
        [ \&pq_css_color,  'red;}</style><script>x</script>',  'DEFAULT' ],
        [ \&pq_css_color,  'url(javascript:x)',                'DEFAULT' ],
        [ \&pq_css_color,  q{},                                'DEFAULT' ],
        [ \&pq_css_font,   'Verdana, "Open Sans", sans-serif', 'Verdana, "Open Sans", sans-serif' ],
        [ \&pq_css_font,   'Arial"; } body { display:none',    'DEFAULT' ],
        [ \&pq_css_font,   'Open "Sans',                       'DEFAULT' ],
        [ \&pq_css_length, '12px',                             '12px' ],
        [ \&pq_css_length, '1.5em',                            '1.5em' ],
        [ \&pq_css_length, '12px;color:red',                   'DEFAULT' ],
        [ \&pq_css_align,  'justify',                          'justify' ],
        [ \&pq_css_align,  'center;}',                         'DEFAULT' ],
        [ \&pq_safe_url,   'http://example.org/x?y=1',         'http://example.org/x?y=1' ],
        [ \&pq_safe_url,   'HTTPS://example.org/',             'HTTPS://example.org/' ],
        [ \&pq_safe_url,   '/images/banner.png',               '/images/banner.png' ],
        [ \&pq_safe_url,   'images/banner.png',                'images/banner.png' ],
        [ \&pq_safe_url,   'javascript:alert(1)',              'DEFAULT' ],
        [ \&pq_safe_url,   'JaVaScRiPt:alert(1)',              'DEFAULT' ],
        [ \&pq_safe_url,   'data:text/html,x',                 'DEFAULT' ],
        [ \&pq_safe_url,   '//evil.example/',                  'DEFAULT' ],
        [ \&pq_safe_url,   'http://x/" onerror="y',            'DEFAULT' ],
    );
    for my $case (@cases) {
        my ( $check, $value, $want ) = @{$case};
        is $check->( $value, 'DEFAULT' ), $want, "'$value'";
    }
};

subtest 'page wrapper with hostile settings' => sub {
    local $SiteName       = '<script>alert(1)</script> & Co';
    local $HomePageUrl    = 'javascript:alert(2)';
    local $BannerPath     = '/b.png" onerror="alert(3)';
    local $BgColor        = 'red}</style><script>alert(4)</script>';
    local $FgColor        = '#FFFFCC';
    local $FontFamily     = 'x;}</style>';
    local $LinkColor      = 'blue';
    local $LinkHoverColor = 'expression(alert(5))';
    local $Align          = 'left';
    local $FontSize       = '16px';
    local $TableBorder    = '2px';
    my $html = pq_page( title => 'T<i>', body => "<p>body</p>\n" );
    unlike $html, qr/<script|onerror=|expression\(|javascript:|<\/style></i,
        'nothing hostile survives';
    like $html, qr/\A<!DOCTYPE html>\n<html lang="en">/, 'HTML5 document';
    like $html, qr/<meta name="viewport" content="width=device-width, initial-scale=1">/,
        'viewport';
    like $html, qr/<title>T&lt;i&gt; - &lt;script&gt;/, 'title and site name escaped';
    like $html,
        qr/background:#0000A0;color:#FFFFCC;font-family:sans-serif;font-size:16px;text-align:left/,
        'bad style values fall back to defaults, good ones are used';
    like $html, qr/a:hover,a:focus\{color:#FFFFFF\}/,   'hover colour default';
    like $html, qr{<a href="/">Back to &lt;script&gt;}, 'footer links home (default for a bad URL)';
    unlike $html, qr/<img/,                             'a bad banner path shows no banner';
    like $html,   qr{<main>\n<p>body</p>\n</main>},     'body inside main';

    local $BannerPath  = '/banner.png';
    local $HomePageUrl = 'http://shop.example/';
    like pq_page( title => 'x' ),
        qr{<a href="http://shop.example/"><img src="/banner.png" alt="&lt;script&gt;},
        'the banner links home';

    # The home page is linked once, whichever part of the page links it.
    my @once = (
        [ q{},           "<p>text</p>\n",                                      'from the footer' ],
        [ '/banner.png', "<p>text</p>\n",                                      'from the banner' ],
        [ q{},           "<p><a href=\"http://shop.example/\">Home</a></p>\n", 'from the body' ],
        [ '/banner.png', "<p><a href=\"http://shop.example/\">Home</a></p>\n", 'banner and body' ],
    );
    for my $case (@once) {
        my ( $banner, $body, $label ) = @{$case};
        local $BannerPath = $banner;
        my $html  = pq_page( title => 'x', body => $body );
        my @links = $html =~ m{href="http://shop\.example/"}g;
        is scalar @links, 1, "home linked once: $label";
        like $html, qr{<img src="/banner\.png"}, "$label: the banner shown" if $banner ne q{};
    }
};

subtest 'style colours and sizes stay readable' => sub {
    my @cases = (

        # text, background, fallback => used
        [ '#202020', '#FFFFF0', undef,     '#202020', 'a readable pair is kept' ],
        [ '#EEEEEE', '#FFFFFF', undef,     '#000000', 'pale on white becomes black' ],
        [ '#000080', 'navy',    undef,     '#FFFFFF', 'dark on a named dark colour becomes white' ],
        [ '#999',    '#444444', '#EEEEEE', '#EEEEEE', 'a readable fallback is taken' ],
        [ '#999',    '#444444', '#555555', '#FFFFFF', 'an unreadable fallback is not' ],
        [ 'rgb(250, 250, 250)', '#FFF', undef, '#000000', 'rgb() and short hex are read' ],
        [ 'papayawhip', '#FFFFFF', undef, 'papayawhip',   'a colour it cannot read is left alone' ],
    );
    for my $case (@cases) {
        my ( $text, $background, $fallback, $want, $label ) = @{$case};
        is pq_readable( $text, $background, $fallback ), $want, $label;
    }
    cmp_ok abs( pq_contrast( '#000000', '#FFFFFF' ) - 21 ), '<', 0.01, 'black on white is 21:1';

    local $BgColor        = '#FFFFFF';
    local $FgColor        = '#F0F0F0';
    local $LinkColor      = '#FAFAFA';
    local $LinkHoverColor = '#0000C0';
    local $FontSize       = '8px';
    my $css = pq_style_block();
    like $css, qr/background:#FFFFFF;color:#000000;/, 'unreadable text colour replaced';
    like $css, qr/\ba\{color:#000000;/,               'an unreadable link takes the text colour';
    like $css, qr/a:hover,a:focus\{color:#0000C0\}/,  'a readable hover colour is kept';
    like $css, qr/font-size:12px;/,                   'a tiny font size is raised';

    for my $size (
        [ '10px',  '12px' ],
        [ '12px',  '12px' ],
        [ '16px',  '16px' ],
        [ '7pt',   '9pt' ],
        [ '0.8em', '0.8em' ]
        )
    {
        is pq_readable_size( $size->[0] ), $size->[1], "font size $size->[0]";
    }
};

subtest 'error wrapper' => sub {
    local $SiteName = 'Shop';
    my ( $out, $log ) = output_of(
        sub {
            pq_run( sub { pq_fail( 429, 'Slow <down>', 'secret detail' ) } );
        }
    );
    like $out,   qr/\AStatus: 429 Too Many Requests\r\n/,        'status of the failure';
    like $out,   qr{Content-Type: text/html; charset=UTF-8\r\n}, 'content type';
    like $out,   qr/Slow &lt;down&gt;/,                          'message escaped';
    unlike $out, qr/secret detail/,                              'detail not shown';
    like $log,   qr/429: Slow <down> \(secret detail\)/,         'detail logged';
    ( $out, $log ) = output_of(
        sub {
            pq_run( sub { die "database password is hunter2\n" } );
        }
    );
    like $out,   qr/\AStatus: 500 /, 'an unexpected die is 500';
    unlike $out, qr/hunter2/,        'its text is not shown';
    like $log,   qr/hunter2/,        'but logged';
    $out = output_of( sub { pq_respond( 200, "caf\x{e9}", 'X-Test' => "a\r\nSet-Cookie: x=1" ) } );
    like $out,   qr/caf\xc3\xa9\z/, 'body sent as UTF-8';
    unlike $out, qr/Set-Cookie/,    'a header value with a line break is dropped';
};

subtest 'form tokens and honeypot' => sub {
    my $key   = 'k' x 64;
    my $now   = 1_000_000;
    my $token = pq_make_token( $key, 'feedback', $now );
    my %opt   = ( min_age => 3, max_age => 100 );
    is pq_check_token( $key, 'feedback', $token, %opt, now => $now + 10 ), q{},        'good token';
    is pq_check_token( $key, 'feedback', $token, %opt, now => $now + 1 ),  'too_fast', 'too fast';
    is pq_check_token( $key, 'feedback', $token, %opt, now => $now + 3 ), q{},
        'exactly the minimum';
    is pq_check_token( $key, 'feedback', $token, %opt, now => $now + 101 ), 'expired', 'too old';
    is pq_check_token( $key, 'feedback', $token, min_age => 0, max_age => 0, now => $now + 10**7 ),
        q{},
        'max_age 0: no maximum';
    is pq_check_token( $key, 'referral', $token, %opt, now => $now + 10 ), 'forged', 'other form';
    is pq_check_token( 'j' x 64, 'feedback', $token, %opt, now => $now + 10 ), 'forged',
        'other key';
    ( my $later = $token ) =~ s/\A\d+/$now + 50/e;
    is pq_check_token( $key, 'feedback', $later, %opt, now => $now + 60 ), 'forged',
        'changed issue time';
    my $future = pq_make_token( $key, 'feedback', $now + 1000 );
    is pq_check_token( $key, 'feedback', $future, %opt, now => $now ), 'forged',
        'issued in the future';
    is pq_check_token( $key, 'feedback', $_, %opt, now => $now ), 'missing', 'missing'
        for ( undef, q{} );
    is pq_check_token( $key, 'feedback', 'garbage', %opt, now => $now ), 'forged', 'garbage';
    isnt pq_make_token( $key, 'feedback', $now ), $token, 'each token has its own nonce';
    my $theirs = pq_make_token( $key, 'feedback', $now, '192.0.2.1' );
    is pq_check_token( $key, 'feedback', $theirs, %opt, now => $now + 10, client => '192.0.2.1' ),
        q{}, 'good from the address it was made for';
    is pq_check_token( $key, 'feedback', $theirs, %opt, now => $now + 10, client => '192.0.2.2' ),
        'missing', 'from another address it counts as no token';

    my $html = pq_guard_fields( $key, 'feedback' );
    my $sent = PQBench::form_value( $html, 'pq_token' );
    is pq_check_token( $key, 'feedback', $sent, min_age => 0 ), q{},
        'the token pq_guard_fields writes passes';
    like $html, qr/name="pq_website" value=""/, '... beside an empty honeypot';
};

subtest 'client network for limits and tokens' => sub {
    my @cases = (
        [ '192.0.2.7',            '192.0.2.7' ],
        [ '2001:db8:1:2:3:4:5:6', '2001:db8:1:2::/64' ],
        [ '2001:DB8:1:2::9',      '2001:db8:1:2::/64' ],
        [ '2001:db8:1:02:ffff::', '2001:db8:1:2::/64' ],
        [ '2001:db8::1',          '2001:db8:0:0::/64' ],
        [ '::1',                  '0:0:0:0::/64' ],
        [ '::ffff:192.0.2.7',     '192.0.2.7' ],
        [ 'fe80::1%eth0',         'fe80:0:0:0::/64' ],
        [ '64:ff9b::192.0.2.1',   '64:ff9b:0:0::/64' ],
        [ '[2001:db8:1:2::3]',    '2001:db8:1:2::/64' ],
        [ 'not:an:address',       'not:an:address' ],
        [ q{},                    'unknown' ],
    );
    for my $case (@cases) {
        local $ENV{REMOTE_ADDR} = $case->[0];
        is pq_client_net(), $case->[1], "'$case->[0]'";
    }
};

subtest 'data folder and server key' => sub {
    my $dir = pq_data_dir("$tmp/data");
    ok -d $dir, 'made';
    is( ( stat $dir )[2] & oct 777, oct 700, 'owner only' );
    my $key = pq_server_key($dir);
    like $key, qr/\A[0-9a-f]{64}\z/, '256-bit key';
    is( ( stat "$dir/secret.key" )[2] & oct 777, oct 600, 'key file owner only' );
    is pq_server_key($dir),                          $key, 'kept between requests';
    isnt pq_server_key( pq_data_dir("$tmp/other") ), $key, 'another folder, another key';
    my $fail = failure_of( sub { pq_data_dir("$tmp/missing/parent/data") } );
    is $fail->{pq_status}, 500, 'an impossible folder is a 500 page';
};

# One framed record appended the way the kinds do it, under the file's lock.
sub append_record {
    my ( $path, $payload ) = @_;
    return pq_with_lock( $path, sub { pq_append_record_locked( $path, $payload ) } );
}

subtest 'locked rewrite and append under concurrency' => sub {
    my $counter = "$tmp/counter";
    my $record  = 'r' x 65_536;
    my @pids;
    for my $child ( 1 .. 8 ) {
        my $pid = fork // die "fork: $!";
        if ( !$pid ) {
            for ( 1 .. 40 ) {
                pq_rewrite_file( $counter, sub { return ( $_[0] || 0 ) + 1 } );
                append_record( "$tmp/appended", "$child:$record" ) if $_ <= 10;
            }
            POSIX::_exit(0);
        }
        push @pids, $pid;
    }
    waitpid $_, 0 for @pids;
    is pq_read_file($counter), 320, 'every read-modify-write counted';
    my @lines = map { pq_unframe($_) // 'torn' } split /\n/, pq_read_file( "$tmp/appended", 1 );
    is scalar @lines,                                                     80, 'every append kept';
    is scalar( grep { /\A[1-8]:(r+)\z/ && length $1 == 65_536 } @lines ), 80, 'no record torn';
    my @left = glob "$tmp/.*.pqtmp*";
    is scalar @left, 0, 'no temporary files left behind';

    pq_rewrite_file( $counter, sub {return} );
    is pq_read_file($counter), 320, 'undef from the sub leaves the file alone';
    my $fail = failure_of(
        sub {
            pq_rewrite_file( $counter, sub { die "half way\n" } );
        }
    );
    is pq_read_file($counter), 320, 'a failure in the sub leaves the old data whole';
};

subtest 'framed records: a reader sees a record whole or not at all' => sub {
    my $file = "$tmp/framed";
    append_record( $file, "one\tfirst" );
    append_record( $file, 'two' );
    my $whole = pq_read_file($file);
    my @cuts  = (
        [ 'cut inside a record', pq_frame( 'three ' x 100 ) =~ s/three \n?\z//r =~ s/\t#.*//sr ],
        [ 'cut before its line feed', pq_frame('three')     =~ s/\n\z//r ],
        [ 'cut inside the check',     pq_frame('three')     =~ s/.{4}\n\z//sr ],
    );
    for my $cut (@cuts) {
        PQBench::write_file( $file, $whole . $cut->[1] );
        my @seen;
        pq_read_lines_backwards( $file, sub { push @seen, pq_unframe( $_[0] ); 1 } );
        is_deeply \@seen, [ 'two', "one\tfirst" ], "$cut->[0]: the reader skips it";
        append_record( $file, 'four' );
        is pq_read_file($file), $whole . pq_frame('four'), "$cut->[0]: the next append cuts it off";
    }
    is pq_unframe( pq_frame("a\tb") =~ s/\n\z//r =~ s/a/x/r ), undef,
        'a changed payload fails its check';
    is pq_unframe("legacy\tline"), undef, 'a line without a frame is no framed record';

    my @lines = map { "line $_ " . ( 'x' x ( $_ % 7 * 9000 ) ) } 1 .. 40;
    unlink $file;
    append_record( $file, $_ ) for @lines;
    my @back;
    pq_read_lines_backwards( $file, sub { push @back, pq_unframe( $_[0] ); @back < 25 } );
    is_deeply \@back, [ reverse @lines[ 15 .. 39 ] ],
        'read backwards across blocks, stopping when told';

    PQBench::write_file( "$tmp/.framed.pqtmp123-abc", 'left by a killed writer' );
    pq_rewrite_file( $file, sub { return pq_frame('only') } );
    ok !-e "$tmp/.framed.pqtmp123-abc", 'the next rewrite removes a stale temporary file';
};

subtest 'where the data folder goes when the settings leave it to the script' => sub {
    my $site = "$tmp/site";
    my $script_file;
    no warnings qw(redefine once);
    local *pq_script_file = sub { return $script_file };
    use warnings qw(redefine once);

    # The folder outside follows from the script's place alone.
    for my $case (
        [ 'home/public_html/cgi-bin/gb.cgi', 'home/perl-qorver-data/public_html/cgi-bin' ],
        [ 'var/www/html/cgi-bin/gb.cgi',     'var/www/perl-qorver-data/html/cgi-bin' ],
        [ 'srv/site/htdocs/shop/cgi/gb.cgi', 'srv/site/perl-qorver-data/htdocs/shop/cgi' ],
        [ 'srv/cgi-bin/gb.cgi',              'srv/perl-qorver-data/cgi-bin' ],
        [ 'srv/scripts/gb.cgi',              undef ],
        )
    {
        my ( $script, $want ) = @{$case};
        $script_file = "$site/$script";
        my ($outside) = pq_data_dir_choices('guestbook');
        is $outside, defined $want ? "$site/$want/guestbook-data" : undef, "outside for $script";
    }

    $script_file = "$site/home/public_html/cgi-bin/gb.cgi";
    PQBench::write_file( $script_file, "#!/usr/bin/perl\n" );
    my $choose = sub {
        my ($setting) = @_;
        my $dir = pq_data_dir( $setting // q{}, 'guestbook' );
        return ( $dir, pq_data_dir_info()->{how} );
    };
    my $outside = "$site/home/perl-qorver-data/public_html/cgi-bin/guestbook-data";
    my $beside  = "$site/home/public_html/cgi-bin/guestbook-data";

    # Whatever the server says (or nothing: a run from the shell, or a
    # hand-off from another script), the same folder.
    for my $env (
        [ 'the web root',     "$site/home/public_html/", '/cgi-bin/gb.cgi' ],
        [ 'a /~you/ site',    '/var/www/html',           '/~you/cgi-bin/gb.cgi' ],
        [ 'another script',   '/var/www/html',           '/cgi-bin/login.cgi' ],
        [ 'the command line', undef,                     undef ],
        )
    {
        my ( $label, $root, $name ) = @{$env};
        local $ENV{DOCUMENT_ROOT}   = $root;
        local $ENV{SCRIPT_NAME}     = $name;
        local $ENV{SCRIPT_FILENAME} = '/var/www/html/cgi-bin/login.cgi';
        delete local $ENV{DOCUMENT_ROOT} if !defined $root;
        delete local $ENV{SCRIPT_NAME}   if !defined $name;
        is_deeply [ $choose->() ], [ $outside, 'outside' ], "from $label";
    }
    is sprintf( '%o', ( stat "$site/home/perl-qorver-data" )[2] & oct 777 ), '700',
        'each folder made is the owner\'s alone';
    ok -e "$outside/.htaccess" && -e "$outside/index.html", 'and guarded';
    ok pq_make_folders("$outside/threads/0"),               'a subfolder is made';
    ok -e "$outside/threads/0/.htaccess" && -e "$outside/threads/0/index.html",
        'guarded like the data folder';
    ok pq_make_folders( "$outside/members", 1 ) && !-e "$outside/members/index.html",
        'a folder of the owner\'s pages gets no index page of ours';
    is_deeply [ $choose->("$tmp/mine") ], [ "$tmp/mine", 'setting' ],
        'a folder in the settings wins';

    # An upgrade moves nothing: data where an earlier version put it is
    # used, and a second folder with data is named on the check page.
    PQBench::write_file( "$beside/entries.txt", "old\n" );
    is_deeply [ $choose->() ], [ $outside, 'outside' ], 'the folder outside, once it exists, wins';
    is_deeply pq_data_dir_info()->{others}, [$beside],  'the other folder with data is known';
    local $ENV{DOCUMENT_ROOT} = "$site/home/public_html";
    my @rows = grep { $_->[0] eq 'problem' } pq_check_data_rows($outside);
    like $rows[0][2], qr{\AAnother folder, public_html/cgi-bin/guestbook-data, also holds data},
        'and the check page tells the owner';
    rmdir "$outside/threads/0";
    File::Path::remove_tree($outside);
    is_deeply [ $choose->() ], [ $beside, 'kept' ], 'a folder from before that holds data is kept';
    unlink "$beside/entries.txt";
    File::Path::remove_tree($beside);

    # A file where a folder of the way out should be: no folder can be made.
    File::Path::remove_tree("$site/home/perl-qorver-data/public_html");
    PQBench::write_file( "$site/home/perl-qorver-data/public_html", 'in the way' );
    my ( $dir, $how ) = $choose->();
    like $dir, qr{\A\Q$beside\E-[0-9a-f]{32}\z},
        'where no folder can be made outside: beside, ' . 'under a name with 128 random bits';
    is $how, 'fallback', 'as a fallback';
    like PQBench::slurp("$dir/.htaccess"), qr/Require all denied/, 'with a deny-all .htaccess';
    ok -e "$dir/index.html", 'and an index page against listings';
    is sprintf( '%o', ( stat $dir )[2] & oct 777 ), '700', 'owner only';
    is( ( $choose->() )[0], $dir, 'the script finds it again' );
    unlike join( q{ }, map { $_->[2] } pq_check_data_rows($dir) ), qr/[0-9a-f]{32}/,
        'the check page never shows its name';
};

subtest 'rate limit' => sub {
    my $dir    = pq_data_dir("$tmp/rate");
    my %client = ( name => 'client', id => '10.0.0.1', max => 2, window => 3600 );
    is pq_rate_limit( $dir, {%client} ),                     q{},      'first allowed';
    is pq_rate_limit( $dir, {%client} ),                     q{},      'second allowed';
    is pq_rate_limit( $dir, {%client} ),                     'client', 'third refused';
    is pq_rate_limit( $dir, { %client, id => '10.0.0.2' } ), q{},      'another client is allowed';
    is pq_rate_limit( $dir, { %client, max => 0 } ),         q{}, 'max 0 switches the rule off';

    my %friend = ( name => 'friend', id => 'f@example.org', max => 1, window => 3600 );
    is pq_rate_limit( $dir, { %client, id => '10.0.0.3' }, {%friend} ), q{}, 'both rules have room';
    is pq_rate_limit( $dir, { %client, id => '10.0.0.4' }, {%friend} ), 'friend',
        'the full rule is named';
    is pq_rate_limit( $dir, { %client, id => '10.0.0.4', max => 1 } ), q{},
        'a refused attempt counted against no rule';

    my $store = pq_read_file("$dir/ratelimit.txt");
    unlike $store, qr/10\.0\.0|example/, 'ids are stored only as hashes';

    # An old entry from an hour and a minute ago no longer counts and is dropped.
    my $old = time - 3660;
    $store =~ s/^([0-9a-f]{64}\t3600\t)[0-9,]+$/$1$old/mg;
    pq_rewrite_file( "$dir/ratelimit.txt", sub { return $store } );
    is pq_rate_limit( $dir, {%client} ), q{}, 'after the window the client may post again';
    my @lines = split /\n/, pq_read_file("$dir/ratelimit.txt");
    is scalar @lines, 1, 'expired entries are dropped from the store';
};

subtest 'addresses and header values' => sub {

    # What a browser's type=email field takes is taken, save a user name
    # starting with | or / and a domain without a dot.
    my @good = (
        'a@b.co',                           'first.last+tag@sub.example.org',
        "o'neil\@example.ie",               'x@xn--bcher-kva.example',
        't*est@iana.org',                   '~@iana.org',
        '{_test_}@iana.org',                'user+mailbox/department=shipping@example.tld',
        "!#\$%&'*+-=?^_`{}|~\@example.org", 'a..b@c.de',
        '.a@c.de',                          'a.@c.de',
        'a@b.123',                          'user%host@example.org',
        ( 'l' x 65 ) . '@b.de',             'a/b@c.de',
    );
    my @bad = (
        'a@b',                   '|cmd@c.de',
        '/etc/passwd@c.de',      'a@-b.de',
        'a@b-.de',               'a@b..de',
        'a b@c.de',              "a\n\@b.de",
        "a\@b.de\nBcc: x\@y.de", 'a@b.de, c@d.de',
        'Name <a@b.de>',         '"a"@b.de',
        'a@b@c.de',              'a(b)@c.de',
        'a@' . ( 'd' x 64 ) . '.de', ( 'l' x 250 ) . '@b.de',
        q{}, undef,
    );
    ok pq_valid_email($_),  "valid: $_"                                                for @good;
    ok !pq_valid_email($_), 'invalid: ' . ( defined $_ ? $_ =~ s/\n/\\n/gr : 'undef' ) for @bad;

    my %says = (
        'ann@localhost'     => qr/needs a dot in the part after the @/,
        '|mail -s x@evil.x' => qr/cannot start with \| or \//,
        'ann at example'    => qr/\ANOPE\z/,
    );
    for my $addr ( sort keys %says ) {
        like pq_email_problem( $addr, 'Your e-mail address', invalid => 'NOPE' ), $says{$addr},
            "the message for $addr says why";
    }

    ok pq_header_safe('plain text, with: punctuation'), 'plain text is safe';
    ok !pq_header_safe($_), 'refused: ' . ( $_ =~ s/([\r\n\0])/sprintf '\\x%02x', ord $1/ger )
        for ( "a\rb", "a\nb", "a\0b", "x\r\nBcc: y\@z.de" );
};

subtest 'RFC 2047 header encoding' => sub {
    is pq_encode_header('Plain ASCII subject'), 'Plain ASCII subject', 'ASCII stays as it is';
    my $text    = 'Grüße aus Köln, 東京 und Zürich ' x 4;
    my $encoded = pq_encode_header($text);
    unlike $encoded, qr/[^\x20-\x7E\n]/, 'only ASCII';
    my @words = split /\n /, $encoded;
    cmp_ok scalar @words, '>', 1, 'long text folded into several words';
    ok !( grep { length > 75 || !/\A=\?UTF-8\?B\?[A-Za-z0-9+\/=]+\?=\z/ } @words ),
        'each word well formed, <= 75';
    ok !(
        grep {
            !defined eval {
                Encode::decode( 'UTF-8', MIME::Base64::decode_base64(/B\?(.*)\?=/),
                    Encode::FB_CROAK() );
            }
        } @words
        ),
        'no character split between words';
    is PQBench::decode_words($encoded), $text, 'decodes to the original';
    my $lookalike = pq_encode_header('=?UTF-8?B?c3B5?=');
    isnt $lookalike, '=?UTF-8?B?c3B5?=', 'ASCII that looks like an encoded word is encoded itself';
    is PQBench::decode_words($lookalike), '=?UTF-8?B?c3B5?=', '... and decodes to itself';
    is pq_format_address( 'Ann "the" Smith', 'a@b.de' ), '"Ann \"the\" Smith" <a@b.de>',
        'quoted name';
    like pq_format_address( 'Zoë', 'a@b.de' ), qr/\A=\?UTF-8\?B\?Wm/, 'encoded name';
    is pq_format_address( q{}, 'a@b.de' ), 'a@b.de', 'no name';
};

subtest 'sending mail through sendmail' => sub {
    my $spool = "$tmp/spool";
    mkdir $spool;
    local $ENV{PQ_MAIL_SPOOL} = $spool;
    my $sendmail = PQBench::repo_dir() . '/t/bin/fake-sendmail';
    my %mail     = (
        sendmail  => $sendmail,
        from      => 'site@shop.example',
        from_name => 'Shop',
        to        => 'admin@shop.example',
        reply_to  => 'ann@example.org',
        subject   => 'Grüße',
        body      => "Line one\r\nLïne two " . ( 'long ' x 40 ) . "\n",
    );
    ok pq_send_mail(%mail), 'sent';
    my @mails = PQBench::read_spool($spool);
    is scalar @mails, 1, 'one message recorded';
    my $m = $mails[0];
    is_deeply [ $m->argv ], [ '-t', '-oi', '-f', 'site@shop.example' ], 'sendmail argument list';
    is $m->header('To'),       'admin@shop.example',         'To';
    is $m->header('From'),     '"Shop" <site@shop.example>', 'From';
    is $m->header('Reply-To'), 'ann@example.org',            'Reply-To';
    is $m->header('Subject'),  'Grüße',                      'Subject encoded and back';
    like $m->header('Date'),
        qr/\A[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\z/, 'Date';
    like $m->header('Message-ID'), qr/\A<[^<>@\s]+\@shop\.example>\z/, 'Message-ID';
    is $m->header('Content-Transfer-Encoding'), 'quoted-printable', 'quoted-printable';
    is $m->body, "Line one\nLïne two " . ( 'long ' x 40 ) . "\n",
        'body text survives, line ends unified';
    ok !( grep { length > 76 } split /\n/, ( split /\n\n/, $m->raw, 2 )[1] ),
        'encoded body lines are short';
    ok !$m->headers('bcc') && !$m->headers('cc'), 'no other recipients';

    my @refused = (
        [ subject   => "Hi\nBcc: victim\@example.org" ],
        [ subject   => "Hi\rthere" ],
        [ from_name => "Shop\0" ],
        [ reply_to  => "ann\@example.org\nBcc: victim\@example.org" ],
        [ reply_to  => 'not an address' ],
        [ to        => [ 'admin@shop.example', "x\@y.de\r\nCc: z\@w.de" ] ],
    );

    for my $case (@refused) {
        my ( $field, $value ) = @{$case};
        my $fail = failure_of( sub { pq_send_mail( %mail, $field => $value ) } );
        is $fail && $fail->{pq_status}, 500, "refused: bad $field";
    }
    is scalar( my @after = PQBench::read_spool($spool) ), 1, 'nothing sent for any refused message';

    open my $flag, '>', "$spool/fail" or die;
    close $flag;
    my $fail = failure_of( sub { pq_send_mail(%mail) } );
    is $fail && $fail->{pq_status}, 500, 'a failing sendmail is a failure, not a success';
    unlink "$spool/fail";
    $fail = failure_of( sub { pq_send_mail( %mail, sendmail => "$tmp/no-such-sendmail" ) } );
    is $fail && $fail->{pq_status}, 500, 'a missing sendmail is a failure';

SKIP: {
        skip 'Mail::Sendmail is installed here', 1 if eval { require Mail::Sendmail; 1 };
        $fail = failure_of( sub { pq_send_mail( %mail, sendmail => q{} ) } );
        like $fail && $fail->{pq_message}, qr/Mail::Sendmail.*not installed/,
            'clear page without Mail::Sendmail';
    }
};

subtest 'password hashes' => sub {
    my %format = (
        pbkdf2   => qr/\A\$pbkdf2-sha256\$600000\$/,
        crypt    => qr/\A\$6\$rounds=656000\$/,
        yescrypt => qr/\A\$y\$jCT\$[.\/0-9A-Za-z]{22}\$[.\/0-9A-Za-z]{43}\z/,
    );
    my @methods = ( 'pbkdf2', grep { pq_crypt_method_ok($_) } qw(crypt yescrypt) );
    my %hash;
    for my $method (@methods) {
        my $hash = $hash{$method} = pq_hash_password( "correct hörse", $method );
        like $hash, $format{$method}, "$method: format";
        ok pq_check_password( "correct hörse",  $hash ), "$method: right password";
        ok !pq_check_password( "correct horse", $hash ), "$method: wrong password";
        isnt pq_hash_password( "correct hörse", $method ), $hash, "$method: salted";
        ( my $tampered = $hash ) =~ s/.\z/$& eq 'A' ? 'B' : 'A'/e;
        ok !pq_check_password( "correct hörse", $tampered ), "$method: changed hash";
    }
    is pq_password_method(), $methods[-1], 'the strongest method the system has is used';
    is_deeply [ map { pq_password_outdated( $hash{$_} ) ? 1 : 0 } @methods ],
        [ ( (1) x $#methods ), 0 ], 'every weaker method is outdated, today\'s is not';
    ok pq_password_outdated('$6$rounds=5000$salt$hash'), 'so is a lower cost';

    my $admin = "$tmp/admin-rehash";
    mkdir $admin, 0700;
    my $cheap
        = '$pbkdf2-sha256$2$'
        . MIME::Base64::encode_base64( 'salt', q{} ) . q{$}
        . MIME::Base64::encode_base64( pq_pbkdf2_sha256( 'an admin password', 'salt', 2 ), q{} );
    PQBench::write_file( "$admin/admin-password", "$cheap\n" );
    PQBench::write_file( "$admin/admin-sessions", "kept\n" );
    ok !pq_admin_password_ok( $admin, 'a wrong password' ), 'admin: a wrong password fails';
    is pq_read_file("$admin/admin-password"), "$cheap\n", '... and changes nothing';
    ok pq_admin_password_ok( $admin, 'an admin password' ), 'admin: an older hash checks';
    my $renewed = pq_read_file("$admin/admin-password");
    like $renewed, qr/\A\Q@{[ pq_password_prefix( pq_password_method() ) ]}\E/,
        '... and is replaced by today\'s';
    ok pq_admin_password_ok( $admin, 'an admin password' ), '... which checks';
    is pq_read_file("$admin/admin-sessions"), "kept\n", '... with the sessions left open';
SKIP: {
        skip 'no yescrypt here', 1 if !pq_crypt_method_ok('yescrypt');
        my @salts = map { pq_crypt64($_) } "\xff" x 16, "\x00" x 16, "\x80\x7f\x01" x 5 . "\xfe";
        is_deeply [ grep { index( crypt( 'pw', "\$y\$j75\$$_\$" ) // q{}, "\$y\$j75\$$_\$" ) }
                @salts ],
            [], 'crypt takes every salt as written (all bits set, none, mixed)';
    }
    ok !pq_check_password( 'anything', q{} ),         'an empty hash never matches';
    ok !pq_check_password( 'anything', 'plaintext' ), 'an unknown format never matches';
    is unpack( 'H*', pq_pbkdf2_sha256( 'password', 'salt', 2 ) ),
        'ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43',
        'PBKDF2-HMAC-SHA256 test vector';
};

subtest 'command-line password mode stores the hash in the data folder' => sub {
    my $data = "$tmp/cli-data";
    mkdir $data, 0700;
    my $lib = PQBench::repo_dir() . '/scripts/lib';
    my $run = sub {
        my ( $input, @args ) = @_;
        local %ENV = %ENV;
        delete @ENV{qw(GATEWAY_INTERFACE REQUEST_METHOD)};
        %ENV = ( %ENV, %{ shift @args } ) if ref $args[0];

        # The child's output must stay out of the test's TAP stream.
        my $code = join q{;}, q{open STDOUT, '>', '/dev/null'}, q{open STDERR, '>', '/dev/null'},
            ( map {"do '$lib/$_.pl'"} qw(base html form guard store password owner_code admin) ),
            "pq_admin_cli(sub { '$data' })", 'exit 3';
        open my $to, '|-', $^X, '-e', $code, '--', @args or die "perl: $!";
        print {$to} $input;
        close $to;
        return $? >> 8;
    };
    PQBench::write_file( "$data/admin-setup-0123456789abcdef.txt", "ABCD-EFGH-JKLM\n" );
    is $run->( "long enough pw\nlong enough pw\n", '--set-password' ), 0, 'exit 0';
    my $hash = PQBench::slurp("$data/admin-password");
    ok pq_check_password( 'long enough pw', $hash =~ s/\s+\z//r ), 'the stored hash checks';
    ok !-e "$data/admin-setup-0123456789abcdef.txt", 'the one-time code is no longer needed';

    my @refused = (
        [ 'different passwords', "long enough pw\nother password\n", ['--set-password'] ],
        [ 'too short',           "short\nshort\n",                   ['--set-password'] ],
        [ 'no such folder', "long enough pw\nlong enough pw\n", [ '--set-password', "$tmp/none" ] ],
    );
    for my $c (@refused) {
        is $run->( $c->[1], @{ $c->[2] } ), 1, "$c->[0]: exit 1";
    }
    is PQBench::slurp("$data/admin-password"), $hash, 'a refused password changes nothing';
    is $run->(q{}),                            3, 'without the argument it returns to the script';
    is $run->(
        "long enough pw\nlong enough pw\n",
        { GATEWAY_INTERFACE => 'CGI/1.1' },
        '--set-password'
        ),
        3, 'under a web server the argument is ignored';
};

done_testing;
